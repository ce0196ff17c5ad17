# Runs a5preview once in a fresh folder and checks what it did.
#   TOOL, EMULATOR (may be empty), WORK_DIR: the program, how to start it, where to run it
#   INPUT: a file copied into WORK_DIR and previewed there; else TARGET, a name as given
#   OPTION: an option before the file name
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

execute_process(
  COMMAND ${EMULATOR} ${TOOL} ${OPTION} ${target}
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE exit_code
  OUTPUT_VARIABLE stdout
  ERROR_VARIABLE stderr)

function(fail what)
  message(FATAL_ERROR "${what}\n--- exit code: ${exit_code}\n--- stdout:\n${stdout}\n--- stderr:\n${stderr}")
endfunction()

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

# Previewing writes nothing: the export is unchanged and nothing appears beside it.
if(DEFINED INPUT)
  file(SHA256 ${INPUT} original)
  file(SHA256 ${WORK_DIR}/${input_name} after)
  if(NOT original STREQUAL after)
    fail("the export file was changed")
  endif()
endif()
file(GLOB left_behind RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
if(DEFINED INPUT)
  list(REMOVE_ITEM left_behind ${input_name})
endif()
if(left_behind)
  fail("files appeared beside the export: ${left_behind}")
endif()
