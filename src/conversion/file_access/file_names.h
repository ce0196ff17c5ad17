#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace conversion {

// How path names are written: on Windows a folder ends at the last backslash or colon,
// and in a double-byte code page a trail byte never counts as either.
struct PathSyntax {
  bool windows = true;
  bool (*is_lead_byte)(unsigned char byte) = nullptr;  // null: single-byte code page
};

// The character that ends a folder: '\' on Windows, '/' on POSIX.
char folder_separator(const PathSyntax& syntax);

// The folder of a file name: up to its last separator. A trailing backslash ('/' on POSIX)
// goes unless it is the first character or follows a colon or another backslash, so that a
// root keeps it ("C:\", "\"); a drive colon always stays ("C:").
std::string folder_of(std::string_view name, const PathSyntax& syntax);

// The longest name the system's file calls take; a longer one is cut there before opening.
inline constexpr std::size_t kMaxFileNameLength = 259;

std::string usable_file_name(std::string_view name);

}  // namespace conversion
