#include "fold.h"

#include <algorithm>
#include <cstring>

namespace conversion {

namespace {

// Where a byte next occurs at or after a position, remembered so that each part of the
// block is searched at most once per byte value.
class NextOccurrence {
 public:
  NextOccurrence(std::string_view text, char byte) : text_(text), byte_(byte) {}

  std::size_t at_or_after(std::size_t from) {
    if (!known_ || next_ < from) {
      const void* hit = std::memchr(text_.data() + from, byte_, text_.size() - from);
      next_ = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data())
                  : text_.size();
      known_ = true;
    }
    return next_;
  }

 private:
  std::string_view text_;
  char byte_;
  std::size_t next_ = 0;
  bool known_ = false;
};

}  // namespace

std::size_t fold_line_breaks(std::string_view in, char* out, FoldState& state) {
  NextOccurrence quote(in, kQuote);
  NextOccurrence cr(in, kCR);
  NextOccurrence lf(in, kLF);
  std::size_t read = 0;
  std::size_t written = 0;
  auto copy_run = [&](std::size_t until) {
    std::memcpy(out + written, in.data() + read, until - read);
    written += until - read;
    read = until;
  };

  while (read < in.size()) {
    if (!state.inside_quotes) {
      // Outside quotes only a quote changes anything: copy up to and including it.
      const std::size_t q = quote.at_or_after(read);
      if (q == in.size()) {
        copy_run(q);
        break;
      }
      copy_run(q + 1);
      state.inside_quotes = true;
      continue;
    }
    const std::size_t q = quote.at_or_after(read);
    const std::size_t stop = std::min({q, cr.at_or_after(read), lf.at_or_after(read)});
    copy_run(stop);
    if (stop == in.size()) break;
    const char byte = in[stop];
    ++read;
    if (byte == kQuote) {
      out[written++] = kQuote;
      state.inside_quotes = false;
    } else if (byte == kCR) {
      out[written++] = kLineBreakMarker;
    }  // an LF inside quotes is dropped
  }
  return written;
}

}  // namespace conversion
