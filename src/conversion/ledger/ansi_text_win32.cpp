// The Win32 side of the ANSI text: the system's code page, as the server's texts go through it.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "ansi_text.h"

namespace conversion {

namespace {

// The length of the longest start of `text`, at most `limit` bytes, that ends between
// characters: a lead byte stays with its trail byte.
std::size_t whole_characters(std::string_view text, std::size_t limit, bool double_byte) {
  if (!double_byte) return std::min(text.size(), limit);
  std::size_t length = 0;
  while (length < text.size()) {
    const bool lead = ::IsDBCSLeadByte(static_cast<BYTE>(text[length])) != FALSE;
    const std::size_t next = length + (lead && length + 1 < text.size() ? 2 : 1);
    if (next > limit) break;
    length = next;
  }
  return length;
}

}  // namespace

void append_ansi_as_utf8(std::string_view ansi, std::string& out) {
  if (is_ascii(ansi)) {
    out.append(ansi);
    return;
  }
  CPINFO code_page{};
  const bool double_byte = !::GetCPInfo(CP_ACP, &code_page) || code_page.MaxCharSize > 1;
  // Pieces through a buffer of fixed size, so that a text takes no allocation of its own. An
  // ANSI character is never more than one UTF-16 unit, and that never more than 3 UTF-8 bytes.
  std::array<wchar_t, 512> wide{};
  while (!ansi.empty()) {
    const std::size_t piece = whole_characters(ansi, wide.size(), double_byte);
    const int units = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(piece),
                                            wide.data(), static_cast<int>(wide.size()));
    ansi.remove_prefix(piece);
    if (units <= 0) {
      out.append(piece, '?');  // the system could not convert it: never seen with CP_ACP
      continue;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(units) * 3);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, out.data() + start,
                                            units * 3, nullptr, nullptr);
    out.resize(start + static_cast<std::size_t>(bytes > 0 ? bytes : 0));
  }
}

}  // namespace conversion
