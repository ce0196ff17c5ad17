// The POSIX side of the ANSI text: Windows-1252, as the tools' users' systems have it.
#include <array>
#include <cstdint>

#include "ansi_text.h"

namespace conversion {

namespace {

// 0x80 to 0x9F; the five bytes that Windows-1252 leaves undefined map to the C1 controls of
// the same value, as MultiByteToWideChar maps them.
constexpr std::array<std::uint16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

void append_ansi_as_utf8(std::string_view ansi, std::string& out) {
  // Written through a pointer into room for the longest result (3 bytes a character), then
  // cut to what was written: no check of the room per byte.
  const std::size_t start = out.size();
  out.resize(start + ansi.size() * 3);
  char* at = out.data() + start;
  for (const char c : ansi) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      *at++ = c;
      continue;
    }
    const std::uint16_t code = byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
    if (code < 0x800) {
      *at++ = static_cast<char>(0xC0 | (code >> 6));
    } else {
      *at++ = static_cast<char>(0xE0 | (code >> 12));
      *at++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    *at++ = static_cast<char>(0x80 | (code & 0x3F));
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

}  // namespace conversion
