#pragma once

// Plain byte-by-byte models of the export format, written for clarity rather than speed.
// The tests, fuzz targets and benchmarks hold the fast code in src against them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_source.h"
#include "fieldtyp.h"
#include "fold.h"

namespace conversion::reference {

// The pre-pass, one byte at a time, straight from its state table.
inline std::string fold(std::string_view in, FoldState& state) {
  std::string out;
  for (const char byte : in) {
    if (byte == kQuote) {
      out += byte;
      state.inside_quotes = !state.inside_quotes;
    } else if (state.inside_quotes && byte == kCR) {
      out += kLineBreakMarker;
    } else if (!(state.inside_quotes && byte == kLF)) {
      out += byte;
    }
  }
  return out;
}

// The pre-pass over a whole buffer.
inline std::string fold_all(std::string_view in) {
  FoldState state;
  return fold(in, state);
}

struct Line {
  std::string text;
  std::uint64_t start = 0;  // offset of the line's first byte in the data
  friend bool operator==(const Line&, const Line&) = default;
};

struct Lines {
  std::vector<Line> lines;  // every line read before the end-of-file test turns true
  bool stopped_at_ctrl_z = false;
  friend bool operator==(const Lines&, const Lines&) = default;
};

// The lines of a whole buffer: up to CR, Ctrl-Z or the end; CR and a following LF end a
// line; reading stops for good at the first Ctrl-Z.
inline Lines split_lines(std::string_view data) {
  Lines result;
  std::size_t at = 0;
  while (at < data.size() && data[at] != kCtrlZ) {
    const std::size_t start = at;
    while (at < data.size() && data[at] != kCR && data[at] != kCtrlZ) ++at;
    result.lines.push_back({std::string(data.substr(start, at - start)), start});
    if (at < data.size() && data[at] == kCR) {
      ++at;
      if (at < data.size() && data[at] == kLF) ++at;
    }
  }
  result.stopped_at_ctrl_z = at < data.size();
  return result;
}

// The texts as the parser's rules treat them: signed counts, whole text when short.
inline std::string copy_first(const std::string& text, std::ptrdiff_t n) {
  return n <= 0 ? std::string() : text.substr(0, static_cast<std::size_t>(n));
}

inline void delete_first(std::string& text, std::ptrdiff_t n) {
  if (n > 0) text.erase(0, std::min(static_cast<std::size_t>(n), text.size()));
}

// 1-based position of the first `c`, 0 when there is none.
inline std::ptrdiff_t position(const std::string& text, char c) {
  const std::size_t at = text.find(c);
  return at == std::string::npos ? 0 : static_cast<std::ptrdiff_t>(at) + 1;
}

inline void fixdatetime(std::string& w) {
  const std::string year = copy_first(w, 4);
  delete_first(w, 5);
  const std::string month = copy_first(w, 2);
  delete_first(w, 3);
  const std::string day = copy_first(w, 2);
  delete_first(w, 3);
  const std::string hour = copy_first(w, 2);
  delete_first(w, 3);
  const std::string minute = copy_first(w, 2);
  w = month + "/" + day + "/" + year + " " + hour + ":" + minute;
}

// GetFields step by step on a fresh record, consuming `l` from the front. With no character
// left for column 1 or column 8 the flag is false.
inline fieldtyp get_fields(std::string& l) {
  fieldtyp r;
  r.personal = !l.empty() && l[0] != '0';
  delete_first(l, 3);
  const auto take_column = [&l](std::ptrdiff_t removed_after_quote) {
    const std::ptrdiff_t p = position(l, kQuote);
    std::string text = copy_first(l, p - 1);
    delete_first(l, p + removed_after_quote);
    return text;
  };
  r.text2 = take_column(2);
  r.startdate = take_column(2);
  fixdatetime(r.startdate);
  r.enddate = take_column(2);
  fixdatetime(r.enddate);
  const std::string t = take_column(2);
  const std::ptrdiff_t m = position(t, kLineBreakMarker);
  if (m == 0) {
    r.subject = t;
  } else {
    r.subject = copy_first(t, m - 1);
    for (const char c : t) {
      if (c == kLineBreakMarker) {
        r.bodytext += "\r\n";
      } else {
        r.bodytext += c;
      }
    }
  }
  r.text6 = take_column(2);
  r.text7 = take_column(1);
  r.flag8 = !l.empty() && l[0] != '0';
  return r;
}

// A source that hands out its bytes in reads of the given sizes (cycled, each cut to the
// caller's buffer) and fails once `fail_at` bytes have been handed out.
class ScriptedSource : public ByteSource {
 public:
  static constexpr std::size_t kNeverFails = static_cast<std::size_t>(-1);
  static constexpr OsError kReadError = 5;

  explicit ScriptedSource(std::string_view data, std::vector<std::size_t> read_sizes = {},
                          std::size_t fail_at = kNeverFails)
      : data_(data), read_sizes_(std::move(read_sizes)), fail_at_(fail_at) {}

  IoResult read(std::span<char> buffer) override {
    ++reads_;
    if (given_ >= fail_at_) return {0, kReadError};
    std::size_t count = std::min(buffer.size(), data_.size() - given_);
    if (!read_sizes_.empty()) count = std::min(count, read_sizes_[reads_ % read_sizes_.size()]);
    if (fail_at_ != kNeverFails) count = std::min(count, fail_at_ - given_);
    std::copy_n(data_.data() + given_, count, buffer.data());
    given_ += count;
    return {count, 0};
  }

  std::size_t reads() const { return reads_; }

 private:
  std::string_view data_;
  std::vector<std::size_t> read_sizes_;
  std::size_t fail_at_;
  std::size_t given_ = 0;
  std::size_t reads_ = 0;
};

}  // namespace conversion::reference
