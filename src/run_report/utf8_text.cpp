/*
 * Decodes, encodes and escapes UTF-8 text one character at a time. printable() walks its input
 * with next_utf8_char(): the length it gets back says how many bytes to copy or skip, and 0 says
 * that the front byte has to be escaped by itself. append_utf8() goes the other way, from a code
 * point to bytes. Nothing is kept between calls.
 */
#include "utf8_text.h"

#include <array>

namespace report {

Utf8Char next_utf8_char(std::string_view text) {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  std::uint32_t code_point = 0;
  std::uint32_t smallest = 0;
  // C0 and C1 could begin only overlong forms, and F5 upwards only code points past U+10FFFF, so
  // they are refused below together with stray continuation bytes.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code_point = lead & 0x1fu;
    smallest = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code_point = lead & 0x0fu;
    smallest = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code_point = lead & 0x07u;
    smallest = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xc0u) != 0x80) return {};
    // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and then 0x20AC.
    code_point = (code_point << 6) | (byte & 0x3fu);
  }
  // The lead byte alone does not settle this: E0 80 80 decodes to 0, below 0x800, and ED A0 80 to
  // the surrogate 0xD800.
  if (code_point < smallest || code_point > 0x10ffff ||
      (code_point >= 0xd800 && code_point <= 0xdfff)) {
    return {};
  }
  return {code_point, length};
}

// The code point is not checked, so the caller must pass one that is no surrogate and not past
// U+10FFFF. U+00E9 gives C3 A9.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xc0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3f));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xe0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code_point & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code_point & 0x3f));
  }
}

namespace {

// Characters that show nothing, or turn the text around them: a name with them can look like
// another user's name, or make the row around it read in another order.
bool is_invisible_or_bidirectional(std::uint32_t code_point) {
  return (code_point >= 0x200b && code_point <= 0x200f) ||  // zero-width, LRM and RLM
         (code_point >= 0x202a && code_point <= 0x202e) ||  // embeddings and overrides
         (code_point >= 0x2060 && code_point <= 0x2064) ||  // word joiner, invisible operators
         (code_point >= 0x2066 && code_point <= 0x2069) ||  // isolates
         code_point == 0x00ad || code_point == 0x061c || code_point == 0x180e ||
         code_point == 0xfeff;
}

}  // namespace

std::string printable(std::string_view text, std::size_t longest) {
  constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                         '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  std::string out;
  std::size_t characters = 0;
  while (!text.empty()) {
    // Tested only while text is left, so a text of exactly `longest` characters gets no dots. An
    // escape counts as one character, however long it is in the result.
    if (characters == longest) {
      out += "...";
      break;
    }
    ++characters;
    const Utf8Char c = next_utf8_char(text);
    const auto byte = static_cast<unsigned char>(text.front());
    if (c.length == 0 || c.code_point < 0x20 || c.code_point == 0x7f ||
        (c.code_point >= 0x80 && c.code_point < 0xa0)) {
      if (byte == '\n') {
        out += "\\n";
      } else if (byte == '\r') {
        out += "\\r";
      } else if (byte == '\t') {
        out += "\\t";
      } else if (c.length <= 1) {
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xf];
      } else {  // a C1 control, written as its code point's one byte
        out += "\\x";
        out += kHex[c.code_point >> 4];
        out += kHex[c.code_point & 0xf];
      }
      // An invalid sequence gives up only its first byte, and the bytes after it are tried afresh.
      text.remove_prefix(c.length == 0 ? 1 : c.length);
      continue;
    }
    if (is_invisible_or_bidirectional(c.code_point)) {
      out += "\\u";
      // Four hex digits are enough, since the highest code point in the list is U+FEFF.
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c.code_point >> shift) & 0xf];
      text.remove_prefix(c.length);
      continue;
    }
    out.append(text.substr(0, c.length));
    text.remove_prefix(c.length);
  }
  return out;
}

}  // namespace report
