#pragma once

#include <string>
#include <string_view>

namespace conversion {

// Whether every byte is ASCII: such a text is the same in every ANSI code page and in UTF-8.
inline bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Appends 8-bit text of the system's ANSI code page to `out` as UTF-8: the Win32 side
// converts through the code page that the server's texts go through; the POSIX side takes
// Windows-1252, the code page of the systems the tools run beside.
void append_ansi_as_utf8(std::string_view ansi, std::string& out);

}  // namespace conversion
