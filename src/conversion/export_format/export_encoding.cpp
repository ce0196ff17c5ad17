/*
 * Tells an export's encoding mark from its first bytes and words the messages a user gets about
 * encodings. The warning shows its example converted by western_ansi_to_utf8, which turns each
 * byte into one code point that append_utf8 writes out. No state is kept between calls.
 */
#include "export_encoding.h"

#include <array>
#include <cstdint>

namespace conversion {
namespace {

bool starts_with_bytes(std::string_view bytes, std::string_view mark) {
  // substr stops at the end of the view, so input shorter than the mark compares unequal.
  return bytes.substr(0, mark.size()) == mark;
}

// What the Western code page gives for 0x80 to 0x9F; the five bytes it leaves undefined
// keep their own value, as the system's conversion does.
constexpr std::array<char16_t, 32> kWestern80To9F = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void append_utf8(std::string& out, char16_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Three bytes hold 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

ExportMark mark_of(std::string_view first_bytes) {
  if (starts_with_bytes(first_bytes, kUtf8Mark)) return ExportMark::utf8;
  if (starts_with_bytes(first_bytes, "\xFF\xFE")) return ExportMark::utf16_little_endian;
  if (starts_with_bytes(first_bytes, "\xFE\xFF")) return ExportMark::utf16_big_endian;
  return ExportMark::none;
}

std::string invalid_utf8_refusal(std::uint64_t offset) {
  return "This file is read as UTF-8, but its bytes from byte " + std::to_string(offset) +
         " on (counted from 0) are not valid UTF-8, so it cannot be converted. Nothing was "
         "posted. Please export it again from Agendra 5, or open it in an editor and save it "
         "with the encoding \"ANSI\".";
}

// The example's UTF-8 bytes are each taken for a Western character, so é (C3 A9) shows as Ã©.
std::string looks_like_utf8_warning(std::string_view example) {
  return "This file has no mark of its encoding, but its text looks like UTF-8. It is read as "
         "the ANSI text that Agendra 5 exports, so its letters will arrive garbled: \"" +
         std::string(example) + "\" -> \"" + western_ansi_to_utf8(example) +
         "\". Save the file with the encoding \"ANSI\", or convert it with a5convert-cli "
         "--encoding utf-8.";
}

std::string western_ansi_to_utf8(std::string_view ansi) {
  std::string out;
  // A first estimate, not a limit: 0x80 alone grows to three bytes.
  out.reserve(ansi.size() * 2);
  for (const char c : ansi) {
    // Where char is signed, bytes from 0x80 up would be negative and miss the range test below.
    const auto byte = static_cast<unsigned char>(c);
    append_utf8(out, byte >= 0x80 && byte < 0xA0 ? kWestern80To9F[byte - 0x80]
                                                 : static_cast<char16_t>(byte));
  }
  return out;
}

}  // namespace conversion
