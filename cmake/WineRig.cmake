# The Wine test rig: Windows test programs of a cross build run under Wine through CTest.
#
# What other CMake files use (tests/app, the demo):
#   a5_discover_tests(target [gtest_discover_tests options...])
#       registers a GoogleTest program's cases; under Wine they require the WineRig fixture
#       and discovery gets time for a first-use prefix. Works natively too.
#   A5_RUNS_TESTS    OFF in an i686 tree where 32-bit Wine cannot run (scripts/wine32-check.sh):
#                    its tests are built, not registered; skipped ones say why.
#   A5_RUNS_UNDER_WINE  this tree's tests run under Wine (x86_64 always; i686 with wine32)
#   A5_WINE_PREFIX   this build tree's private prefix: <build tree>/wineprefix
#   A5_WINE_RUN      cmake/wine-run.sh, the emulator: wine-run.sh --prefix DIR PROGRAM [ARGS]
#   A5_STANDIN_DLL   $<TARGET_FILE:standin>, the stand-in server (a generator expression)
#   fixture WineRig  the prefix, a persistent wineserver for the run of CTest, and the
#                    stand-in registered as "KestrumGroupWareSession"; every test that starts
#                    Wine sets FIXTURES_REQUIRED WineRig (add_test ones by hand).
# Outside CTest (the demo): scripts/wine-prefix.sh PREFIX STANDIN.dll creates a prefix and
# registers the stand-in there; cmake/wine-run.sh --prefix PREFIX PROGRAM runs a program in it.

set(A5_RUNS_UNDER_WINE OFF)
# Whether this tree's tests are registered: natively and under an emulator they run; an i686
# tree on a machine without 32-bit Wine registers one skipped test per part instead, with
# the reason.
set(A5_RUNS_TESTS ON)
if(WIN32 AND CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(A5_RUNS_UNDER_WINE ON)
  else()
    # Tried at every configure, so that a tree made before wine32 was installed picks it up.
    execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine32-check.sh wine
                    RESULT_VARIABLE wine32_missing OUTPUT_VARIABLE wine32_reason
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(wine32_missing)
      set(A5_RUNS_TESTS OFF)
      message(STATUS "The i686 programs' tests are skipped: ${wine32_reason}")
    else()
      set(A5_RUNS_UNDER_WINE ON)
    endif()
  endif()
endif()

function(a5_discover_tests target)
  if(NOT A5_RUNS_TESTS)
    return()
  endif()
  if(A5_RUNS_UNDER_WINE)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
                         PROPERTIES FIXTURES_REQUIRED WineRig ${ARGN})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST ${ARGN})
  endif()
endfunction()

if(NOT A5_RUNS_TESTS)
  # Shown as skipped, never as passed: one for each part of the suite that would run here.
  foreach(part unit_tests command_line_converter window preview report local_server)
    add_test(NAME wine32.${part}
             COMMAND sh -c "echo \"skipped: $1\"; exit 77" sh "${wine32_reason}")
    set_tests_properties(wine32.${part} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
  return()
endif()
if(NOT A5_RUNS_UNDER_WINE)
  return()
endif()

set(A5_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(A5_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
set(A5_STANDIN_DLL $<TARGET_FILE:standin>)
# Every target made from here on runs in this tree's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${A5_WINE_RUN} --prefix ${A5_WINE_PREFIX})

add_test(NAME wine_rig_start COMMAND ${A5_WINE_RUN} --prefix ${A5_WINE_PREFIX} --start-server)
add_test(NAME wine_rig_register_standin
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-prefix.sh ${A5_WINE_PREFIX} ${A5_STANDIN_DLL})
# This prefix has no display: Wine's null graphics driver lets its programs still make windows
# (the command-line converter's hidden one, which the session's end is announced to).
add_test(NAME wine_rig_windows_without_display COMMAND ${A5_WINE_RUN} --prefix ${A5_WINE_PREFIX}
         reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f /reg:64)
add_test(NAME wine_rig_stop COMMAND ${A5_WINE_RUN} --prefix ${A5_WINE_PREFIX} --stop-server)
set_tests_properties(wine_rig_start wine_rig_register_standin wine_rig_windows_without_display
                     PROPERTIES FIXTURES_SETUP WineRig)
set_tests_properties(wine_rig_register_standin wine_rig_windows_without_display
                     PROPERTIES DEPENDS wine_rig_start)
set_tests_properties(wine_rig_stop PROPERTIES FIXTURES_CLEANUP WineRig)
