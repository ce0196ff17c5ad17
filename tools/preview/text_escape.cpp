/*
 * Escapes record texts for the console or for JSON, into room the caller provides or into a
 * string. write_escaped_text does the work for both: it copies runs of plain bytes whole and deals
 * with the byte that ends each run. Nothing carries over from one byte to the next, so a text may
 * be escaped in pieces. write_escaped adds the quotes, while write_escaped_piece leaves them to
 * its caller.
 */
#include "text_escape.h"

#include <algorithm>
#include <array>
#include <bit>

#include "sse2.h"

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

// The first byte at or after `at` that is not plain, or `end`.
const char* skip_plain(const char* at, const char* const end) {
#if A5_CONVERSION_SSE2
  const __m128i below_space = _mm_set1_epi8(0x1f);
  const __m128i delete_char = _mm_set1_epi8(0x7f);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  // Only whole blocks of 16 are loaded, so no byte past `end` is read; the loop below takes the
  // rest.
  while (end - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // Signed compares: bytes from 0x80 up are negative and so not above 0x1F.
    const __m128i printable =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, below_space), _mm_cmplt_epi8(bytes, delete_char));
    const __m128i escaped =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
    const auto plain =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(escaped, printable)));
    // Bit n stands for byte n: a mask of 0xfff7 has three ones from the bottom, so the byte at
    // offset 3 is the first that is not plain.
    if (plain != 0xffff) return at + std::countr_one(plain);
    at += 16;
  }
#endif
  while (at < end && kPlain[static_cast<unsigned char>(*at)]) ++at;
  return at;
}

// With `other_prefix` and two hex digits for bytes with no short form; bytes from 0x80 up as
// they stand if `keep_high`.
char* write_escaped_text(char* out, std::string_view text, std::string_view other_prefix,
                         bool keep_high = false) {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const char* const run = at;
    at = skip_plain(at, end);
    out = std::copy(run, at, out);
    // A text that ends in a plain run has no byte left to escape.
    if (at == end) break;
    const char c = *at++;
    if (const char* escape = short_escape(c)) {
      *out++ = escape[0];
      *out++ = escape[1];
    } else if (keep_high && static_cast<unsigned char>(c) >= 0x80) {
      *out++ = c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out = std::copy(other_prefix.begin(), other_prefix.end(), out);
      *out++ = kHexDigits[byte >> 4];
      *out++ = kHexDigits[byte & 0x0f];
    }
  }
  return out;
}

std::string_view prefix_of(EscapeForm form) {
  return form == EscapeForm::json || form == EscapeForm::json_utf8 ? "\\u00" : "\\x";
}

// In double quotes.
char* write_escaped(char* out, std::string_view text, std::string_view prefix) {
  *out++ = '"';
  out = write_escaped_text(out, text, prefix);
  *out++ = '"';
  return out;
}

void append_escaped(std::string& out, std::string_view text, std::string_view other_prefix) {
  // Grown to the worst case first, then cut back to what was written. `text` must not point into
  // `out`, whose storage may move.
  const std::size_t old_size = out.size();
  out.resize(old_size + escaped_size_bound(text.size()));
  char* const end = write_escaped(out.data() + old_size, text, other_prefix);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace

void append_console_quoted(std::string& out, std::string_view text) {
  append_escaped(out, text, "\\x");
}

void append_json_string(std::string& out, std::string_view text) {
  append_escaped(out, text, "\\u00");
}

char* write_escaped_piece(char* out, std::string_view text, EscapeForm form) {
  // The UTF-8 forms pass high bytes through as they are; the others escape each one alone, so the
  // two bytes C3 A9 become \xC3\xA9 on the console.
  const bool keep_high = form == EscapeForm::console_utf8 || form == EscapeForm::json_utf8;
  return write_escaped_text(out, text, prefix_of(form), keep_high);
}

char* write_console_quoted(char* out, std::string_view text) {
  return write_escaped(out, text, "\\x");
}

char* write_json_string(char* out, std::string_view text) {
  return write_escaped(out, text, "\\u00");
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
