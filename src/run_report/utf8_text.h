#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace report {

// One character at the front of a text: its code point and its length in bytes, or length 0
// when the text does not start with valid UTF-8 (overlong forms, surrogates and code points
// past U+10FFFF are not valid).
struct Utf8Char {
  std::uint32_t code_point = 0;
  std::size_t length = 0;
};
Utf8Char next_utf8_char(std::string_view text);

void append_utf8(std::string& out, std::uint32_t code_point);

// A text of a file, fit for a one-line message: control characters as \n, \r, \t or \xHH,
// invalid UTF-8 as \xHH, and at most `longest` characters, then "...".
std::string printable(std::string_view text, std::size_t longest = 60);

}  // namespace report
