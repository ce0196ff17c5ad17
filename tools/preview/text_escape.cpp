#include "text_escape.h"

#include <array>

namespace preview {

namespace {

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

void append_hex_byte(std::string& out, unsigned char byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0f];
}

bool is_printable_ascii(unsigned char byte) { return byte >= 0x20 && byte < 0x7f; }

// The escape shared by both forms, or null for a byte with no short escape.
const char* short_escape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    default:
      return nullptr;
  }
}

// In double quotes, with `other_prefix` and two hex digits for bytes with no short form.
std::string escaped(std::string_view text, const char* other_prefix) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (const char* escape = short_escape(c)) {
      out += escape;
    } else if (is_printable_ascii(byte)) {
      out += c;
    } else {
      out += other_prefix;
      append_hex_byte(out, byte);
    }
  }
  return out + "\"";
}

}  // namespace

std::string console_quoted(std::string_view text) { return escaped(text, "\\x"); }

std::string json_string(std::string_view text) { return escaped(text, "\\u00"); }

}  // namespace preview
