#include "journal_quoting.h"

#include <array>
#include <cstdio>

namespace standin {

std::string quoted(std::wstring_view text) {
  std::string out = "\"";
  for (const wchar_t unit : text) {
    if (unit == L'"' || unit == L'\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit == L'\r') {
      out += "\\r";
    } else if (unit == L'\n') {
      out += "\\n";
    } else if (unit == L'\t') {
      out += "\\t";
    } else if (unit >= 0x20 && unit < 0x7f) {
      out += static_cast<char>(unit);
    } else {
      // Six characters and the terminator fit in eight; a surrogate pair comes out as two escapes.
      std::array<char, 8> code{};
      std::snprintf(code.data(), code.size(), "\\u%04X", static_cast<unsigned>(unit));
      out += code.data();
    }
  }
  return out + '"';
}

std::string quoted(BSTR text) {
  // Unquoted, so a null string differs from an empty one, which reads "".
  if (text == nullptr) return "null";
  return quoted(std::wstring_view(text, SysStringLen(text)));
}

}  // namespace standin
