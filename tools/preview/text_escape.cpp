#include "text_escape.h"

#include <array>

namespace preview {

namespace {

constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// Printable ASCII other than the quote and the backslash: written as it stands.
constexpr std::array<bool, 256> plain_bytes() {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x7f; ++byte) plain[static_cast<std::size_t>(byte)] = true;
  plain['"'] = false;
  plain['\\'] = false;
  return plain;
}

constexpr std::array<bool, 256> kPlain = plain_bytes();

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
void append_escaped(std::string& out, std::string_view text, std::string_view other_prefix) {
  out += '"';
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const char* const run = at;
    while (at < end && kPlain[static_cast<unsigned char>(*at)]) ++at;
    out.append(run, at);
    if (at == end) break;
    const char c = *at++;
    if (const char* escape = short_escape(c)) {
      out += escape;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += other_prefix;
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0f];
    }
  }
  out += '"';
}

}  // namespace

void append_console_quoted(std::string& out, std::string_view text) {
  append_escaped(out, text, "\\x");
}

void append_json_string(std::string& out, std::string_view text) {
  append_escaped(out, text, "\\u00");
}

std::string console_quoted(std::string_view text) {
  std::string out;
  append_console_quoted(out, text);
  return out;
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace preview
