# One version for every program: the project(... VERSION ...) of the top CMakeLists.txt.
#
#   a5_version_resource(target "File description")
#       gives a Windows program the version resource (VERSIONINFO) of the project's version,
#       as Explorer shows it under Properties, Details.
#   a5_version_definition(target)
#       defines A5_VERSION, the version as text ("1.0.0"), for a program's --version.

function(a5_version_resource target description)
  set(A5_RC_NAME ${target})
  set(A5_RC_FILE_NAME ${target}.exe)
  set(A5_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

function(a5_version_definition target)
  target_compile_definitions(${target} PRIVATE A5_VERSION="${PROJECT_VERSION}")
endfunction()
