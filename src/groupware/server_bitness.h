#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace groupware {

// Why a class could not be created, when the reason is the build of this program: the class
// (or, with no `clsid`, the ProgID's class) has an in-process server registered only in the
// other build's view of the registry, which a program of this bitness cannot load. The
// sentence names the build to take; none when this build's view holds a server, or neither
// view knows the class.
//
// Read from the registry, not guessed from the failure's code: Windows and Wine give
// different codes for this case.
std::optional<std::string> wrong_build_text(std::wstring_view prog_id, const CLSID* clsid);

}  // namespace groupware
