# JSON: Debian's nlohmann-json3-dev, header-only, as the target a5_json. The header lies in
# /usr/include among the host's C library headers, which a cross build must never see: the
# build tree gets a folder holding only a link to its nlohmann/ folder, and that folder is
# the include path (as a system one: the library's own warnings are not ours).
find_path(A5_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT A5_NLOHMANN_JSON_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev "
                      "(scripts/setup.sh does)")
endif()
set(a5_json_include ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${a5_json_include})
file(CREATE_LINK ${A5_NLOHMANN_JSON_DIR}/nlohmann ${a5_json_include}/nlohmann SYMBOLIC)
add_library(a5_json INTERFACE)
target_include_directories(a5_json SYSTEM INTERFACE ${a5_json_include})
