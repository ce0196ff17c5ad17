# Runs a5preview once in a fresh folder and checks what it did.
#   TOOL, EMULATOR (may be empty), WORK_DIR: the program, how to start it, where to run it
#   INPUT: a file copied into WORK_DIR and previewed there; else TARGET, a name as given
#   OPTION: an option before the file name
#   LEDGER: how the preview is given a ledger: "option" (--ledger NAME), "option=" (--ledger=NAME),
#     "variable" (A5CONVERT_LEDGER=NAME), "default" (the user's own, with XDG_DATA_HOME at
#     WORK_DIR/data: POSIX only); else --no-ledger, so that the ledgers of whoever runs the
#     tests change nothing. The variable is unset for every other run.
#   LEDGER_NAME: that ledger's name in WORK_DIR (default converted.ledger; with "default", the
#     user's own in WORK_DIR/data)
#   MAKE_LEDGER: the program that makes it (preview_make_ledger), from LEDGER_FROM (a file
#     copied into WORK_DIR; default INPUT) with the appointments that start on LEDGER_LINES
#     (comma-separated), spoilt by LEDGER_SPOIL (damage or tear) if given; else there is none
#   EXPECT_EXIT: the exit code
#   EXPECT_STDOUT, EXPECT_STDERR: files the outputs must equal (line ends aside)
#   EXPECT_STDOUT_MATCH, EXPECT_STDERR_MATCH: regular expressions the outputs must match
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(target ${TARGET})
if(DEFINED INPUT)
  get_filename_component(input_name ${INPUT} NAME)
  file(COPY ${INPUT} DESTINATION ${WORK_DIR})
  set(target ${input_name})
endif()

function(fail what)
  message(FATAL_ERROR "${what}\n--- exit code: ${exit_code}\n--- stdout:\n${stdout}\n--- stderr:\n${stderr}")
endfunction()

if(LEDGER STREQUAL "default")
  # The data folder is there, as a user's is; the ledger's own folder is not, until made.
  file(MAKE_DIRECTORY ${WORK_DIR}/data)
  set(LEDGER_NAME "data/Agendra 5 Converter/appointments.ledger")
elseif(NOT DEFINED LEDGER_NAME)
  set(LEDGER_NAME converted.ledger)
endif()
if(DEFINED MAKE_LEDGER)
  set(ledger_from ${target})
  if(DEFINED LEDGER_FROM)
    get_filename_component(ledger_from ${LEDGER_FROM} NAME)
    file(COPY ${LEDGER_FROM} DESTINATION ${WORK_DIR})
  endif()
  string(REPLACE "," ";" ledger_lines "${LEDGER_LINES}")
  set(spoil)
  if(DEFINED LEDGER_SPOIL)
    set(spoil --${LEDGER_SPOIL})
  endif()
  execute_process(
    COMMAND ${EMULATOR} ${MAKE_LEDGER} ${LEDGER_NAME} ${ledger_from} ${spoil} ${ledger_lines}
    WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE exit_code
    OUTPUT_VARIABLE stdout
    ERROR_VARIABLE stderr)
  if(NOT exit_code STREQUAL 0)
    fail("the ledger could not be made")
  endif()
  file(SHA256 ${WORK_DIR}/${LEDGER_NAME} ledger_before)
endif()

set(environment --unset=A5CONVERT_LEDGER)
set(ledger_option --no-ledger)
if(OPTION MATCHES "^--(help|version)$")
  set(ledger_option)
elseif(LEDGER STREQUAL "option")
  set(ledger_option --ledger ${LEDGER_NAME})
elseif(LEDGER STREQUAL "option=")
  set(ledger_option --ledger=${LEDGER_NAME})
elseif(LEDGER STREQUAL "variable")
  list(APPEND environment A5CONVERT_LEDGER=${LEDGER_NAME})
  set(ledger_option)
elseif(LEDGER STREQUAL "default")
  list(APPEND environment XDG_DATA_HOME=${WORK_DIR}/data)
  set(ledger_option)
elseif(DEFINED LEDGER)
  fail("LEDGER is option, option= or variable, not ${LEDGER}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${environment}
          ${EMULATOR} ${TOOL} ${OPTION} ${ledger_option} ${target}
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE exit_code
  OUTPUT_VARIABLE stdout
  ERROR_VARIABLE stderr)

# The console of a Windows program writes CR LF.
string(REPLACE "\r\n" "\n" stdout "${stdout}")
string(REPLACE "\r\n" "\n" stderr "${stderr}")

if(NOT exit_code STREQUAL EXPECT_EXIT)
  fail("expected exit code ${EXPECT_EXIT}")
endif()
foreach(stream stdout stderr)
  string(TOUPPER ${stream} upper)
  if(DEFINED EXPECT_${upper})
    file(READ ${EXPECT_${upper}} expected)
    if(NOT ${stream} STREQUAL expected)
      fail("${stream} differs from ${EXPECT_${upper}}")
    endif()
  endif()
endforeach()
if(DEFINED EXPECT_STDOUT_MATCH AND NOT stdout MATCHES "${EXPECT_STDOUT_MATCH}")
  fail("stdout does not match ${EXPECT_STDOUT_MATCH}")
endif()
if(DEFINED EXPECT_STDERR_MATCH AND NOT stderr MATCHES "${EXPECT_STDERR_MATCH}")
  fail("stderr does not match ${EXPECT_STDERR_MATCH}")
endif()
if(NOT DEFINED EXPECT_STDERR AND NOT DEFINED EXPECT_STDERR_MATCH AND NOT stderr STREQUAL "")
  fail("unexpected output on stderr")
endif()

# Previewing writes nothing: the export and the ledger are unchanged, and nothing appears
# beside them (not even a ledger named but missing).
if(DEFINED INPUT)
  file(SHA256 ${INPUT} original)
  file(SHA256 ${WORK_DIR}/${input_name} after)
  if(NOT original STREQUAL after)
    fail("the export file was changed")
  endif()
endif()
if(DEFINED MAKE_LEDGER)
  file(SHA256 ${WORK_DIR}/${LEDGER_NAME} ledger_after)
  if(NOT ledger_before STREQUAL ledger_after)
    fail("the ledger was changed")
  endif()
endif()
file(GLOB left_behind RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
if(DEFINED INPUT)
  list(REMOVE_ITEM left_behind ${input_name})
endif()
if(DEFINED MAKE_LEDGER)
  string(REGEX REPLACE "/.*" "" ledger_top "${LEDGER_NAME}")
  list(REMOVE_ITEM left_behind ${ledger_top} ${ledger_from})
elseif(LEDGER STREQUAL "default")
  file(GLOB_RECURSE made RELATIVE ${WORK_DIR} LIST_DIRECTORIES true ${WORK_DIR}/data/*)
  if(made)
    fail("the user's data folder gained: ${made}")
  endif()
  list(REMOVE_ITEM left_behind data)
endif()
if(left_behind)
  fail("files appeared beside the export: ${left_behind}")
endif()
