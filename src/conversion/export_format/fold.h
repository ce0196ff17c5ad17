#pragma once

#include <cstddef>
#include <string_view>

namespace conversion {

inline constexpr char kQuote = '"';
inline constexpr char kCR = '\r';
inline constexpr char kLF = '\n';
inline constexpr char kCtrlZ = '\x1a';
inline constexpr char kLineBreakMarker = '\xfe';

// Whether the pre-pass stands inside a quoted column. Starts outside, never reset.
struct FoldState {
  bool inside_quotes = false;
};

// The pre-pass kernel: copies `in` to `out`, folding each CR inside quotes into the
// marker and dropping each LF inside quotes. `out` has room for in.size() bytes; it is
// either in.data() itself (folding in place) or does not overlap `in`. Bytes of it past
// the returned count may be overwritten. Returns the number of bytes written; `state`
// carries over to the next block. Runs the widest kernel that this CPU offers
// (fold_kernels.h).
std::size_t fold_line_breaks(std::string_view in, char* out, FoldState& state);

}  // namespace conversion
