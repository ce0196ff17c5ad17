#include "fold.h"

#include <algorithm>
#include <cstring>

namespace conversion {

namespace {

struct Cursor {
  std::string_view in;
  char* out;
  std::size_t read = 0;
  std::size_t written = 0;
};

// Outside quotes only a quote matters. Stretches between columns are short, so the first
// bytes are looked at one by one; a long stretch is then skipped to its quote at once.
// Returns true when a quote was copied.
bool copy_up_to_opening_quote(Cursor& c) {
  constexpr std::size_t kShortStretch = 16;
  const std::size_t short_end = std::min(c.in.size(), c.read + kShortStretch);
  while (c.read < short_end) {
    const char byte = c.in[c.read++];
    c.out[c.written++] = byte;
    if (byte == kQuote) return true;
  }
  const std::size_t left = c.in.size() - c.read;
  const void* hit = std::memchr(c.in.data() + c.read, kQuote, left);
  const std::size_t run =
      hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - (c.in.data() + c.read)) + 1
          : left;
  std::memcpy(c.out + c.written, c.in.data() + c.read, run);
  c.read += run;
  c.written += run;
  return hit != nullptr;
}

// Inside quotes texts are short and every byte may matter: a plain loop, with CR and LF
// handled without branching. Returns true when the closing quote was copied.
bool fold_up_to_closing_quote(Cursor& c) {
  while (c.read < c.in.size()) {
    const char byte = c.in[c.read++];
    if (byte == kQuote) {
      c.out[c.written++] = kQuote;
      return true;
    }
    c.out[c.written] = byte == kCR ? kLineBreakMarker : byte;
    c.written += byte == kLF ? 0 : 1;
  }
  return false;
}

}  // namespace

std::size_t fold_line_breaks(std::string_view in, char* out, FoldState& state) {
  Cursor cursor{in, out};
  while (cursor.read < in.size()) {
    const bool quote_copied =
        state.inside_quotes ? fold_up_to_closing_quote(cursor) : copy_up_to_opening_quote(cursor);
    if (quote_copied) state.inside_quotes = !state.inside_quotes;
  }
  return cursor.written;
}

}  // namespace conversion
