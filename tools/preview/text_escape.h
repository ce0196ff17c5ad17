#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace preview {

// An 8-bit text for a console: in double quotes, printable ASCII as it stands, the usual
// control characters as \r \n \t, and every other byte as \xHH.
std::string console_quoted(std::string_view text);
void append_console_quoted(std::string& out, std::string_view text);

// An 8-bit text as a JSON string: each byte is the code point of the same value (byte 0xFE
// is U+00FE), written with escapes so that the output stays ASCII. Our own, not the JSON
// library's that the run report uses: the library made the whole preview 4 to 5.5 times
// slower (bench/preview_json_benchmark.cpp; docs/performance.md).
std::string json_string(std::string_view text);
void append_json_string(std::string& out, std::string_view text);

// The _utf8 forms are for the texts of a UTF-8 export: they leave bytes from 0x80 up as they
// stand, so that its characters show as themselves.
enum class EscapeForm { console, json, console_utf8, json_utf8 };

// The text of either form without its quotes, for a text written in pieces. `out` has room
// for escaped_size_bound(text.size()) bytes; returns the end of what was written.
char* write_escaped_piece(char* out, std::string_view text, EscapeForm form);

// The most bytes either form takes for a text of `size` bytes.
constexpr std::size_t escaped_size_bound(std::size_t size) { return 6 * size + 2; }
// Write the forms at `out`, which has room for escaped_size_bound(text.size()) bytes, and
// return the end of what they wrote.
char* write_console_quoted(char* out, std::string_view text);
char* write_json_string(char* out, std::string_view text);

}  // namespace preview
