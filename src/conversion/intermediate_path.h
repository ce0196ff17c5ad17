#pragma once

#include <string>
#include <string_view>

namespace conversion {

inline constexpr std::string_view kIntermediateFileName = "svcnvt.cvt";

// How path names are written: on Windows a folder ends at the last backslash or colon,
// and in a double-byte code page a trail byte never counts as either.
struct PathSyntax {
  bool windows = true;
  bool (*is_lead_byte)(unsigned char byte) = nullptr;  // null: single-byte code page
};

// The folder of a file name: up to its last separator. A trailing backslash ('/' on POSIX)
// goes unless it is the first character or follows a colon or another backslash, so that a
// root keeps it ("C:\", "\"); a drive colon always stays ("C:").
std::string folder_of(std::string_view name, const PathSyntax& syntax);

// The intermediate file next to an export file: its folder followed by "\svcnvt.cvt".
std::string intermediate_path(std::string_view export_name, const PathSyntax& syntax);

}  // namespace conversion
