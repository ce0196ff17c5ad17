# Runs a5report once in a fresh folder and checks what it did.
#   TOOL, EMULATOR (may be empty), WORK_DIR: the program, how to start it, where to run it
#   REPORTS: a folder copied into WORK_DIR as "reports" and given as DIR; else TARGET, a DIR
#            as given
#   OPTIONS: options before DIR (a list)
#   PAGE: where the page is to be, from WORK_DIR (by default reports/a5report.html: beside the
#         reports)
#   OLD_PAGE: text that the page's file holds before the run
#   EXPECT_EXIT: the exit code
#   EXPECT_STDOUT: a file that standard output must equal (line ends aside)
#   EXPECT_STDOUT_MATCH, EXPECT_STDERR_MATCH: regular expressions the outputs must match
#   EXPECT_PAGE: "new" (PAGE is a5report's page) or "old" (it is OLD_PAGE); else there is none
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(target ${TARGET})
if(DEFINED REPORTS)
  file(COPY ${REPORTS}/ DESTINATION ${WORK_DIR}/reports)
  set(target reports)
endif()
if(NOT DEFINED PAGE)
  set(PAGE reports/a5report.html)
endif()
set(page ${WORK_DIR}/${PAGE})
if(DEFINED OLD_PAGE)
  file(WRITE ${page} "${OLD_PAGE}")
endif()

execute_process(
  COMMAND ${EMULATOR} ${TOOL} ${OPTIONS} ${target}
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
if(DEFINED EXPECT_STDOUT)
  file(READ ${EXPECT_STDOUT} expected)
  if(NOT stdout STREQUAL expected)
    file(WRITE ${WORK_DIR}/stdout.txt "${stdout}")
    fail("stdout differs from ${EXPECT_STDOUT} (diff it with ${WORK_DIR}/stdout.txt)")
  endif()
endif()
if(DEFINED EXPECT_STDOUT_MATCH AND NOT stdout MATCHES "${EXPECT_STDOUT_MATCH}")
  fail("stdout does not match ${EXPECT_STDOUT_MATCH}")
endif()
if(DEFINED EXPECT_STDERR_MATCH AND NOT stderr MATCHES "${EXPECT_STDERR_MATCH}")
  fail("stderr does not match ${EXPECT_STDERR_MATCH}")
endif()

if(EXPECT_PAGE STREQUAL "new")
  if(NOT EXISTS ${page})
    fail("no page ${PAGE}")
  endif()
  file(READ ${page} now)
  string(FIND "${now}" "<!DOCTYPE html>\n<!-- Made by a5report:" marker)
  string(FIND "${now}" "</table>" table)
  if(NOT marker EQUAL 0 OR table EQUAL -1)
    fail("${PAGE} is not a5report's page:\n${now}")
  endif()
elseif(EXPECT_PAGE STREQUAL "old")
  file(READ ${page} now)
  if(NOT now STREQUAL OLD_PAGE)
    fail("${PAGE} was changed:\n${now}")
  endif()
elseif(EXISTS ${page})
  fail("a page ${PAGE} was written")
endif()

# Reading the reports writes nothing into their folder but the page, and leaves no temporary
# file beside the page.
if(DEFINED REPORTS)
  file(GLOB_RECURSE before RELATIVE ${REPORTS} ${REPORTS}/*)
  file(GLOB_RECURSE after RELATIVE ${WORK_DIR}/reports ${WORK_DIR}/reports/*)
  list(REMOVE_ITEM after a5report.html)
  if(NOT before STREQUAL after)
    fail("the reports' folder changed: ${after}")
  endif()
  foreach(name IN LISTS before)
    file(SHA256 ${REPORTS}/${name} original)
    file(SHA256 ${WORK_DIR}/reports/${name} now)
    if(NOT original STREQUAL now)
      fail("${name} was changed")
    endif()
  endforeach()
endif()
get_filename_component(page_folder ${page} DIRECTORY)
file(GLOB left_behind RELATIVE ${WORK_DIR} ${WORK_DIR}/*.tmp ${page_folder}/a5report.html.*.tmp)
if(left_behind)
  fail("temporary files left: ${left_behind}")
endif()
