#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "sse2.h"

namespace conversion {

// The first `byte` in `text` at or after `from`, or npos. The columns of a line are short:
// their first bytes are searched in place, which saves a library call for each; what is
// left of a long text goes to memchr.
inline std::size_t find_byte(std::string_view text, char byte, std::size_t from = 0) {
  constexpr std::size_t kSearchedInPlace = 64;
  if (from >= text.size()) return std::string_view::npos;
  std::size_t at = from;
  const std::size_t in_place_end =
      text.size() - from > kSearchedInPlace ? from + kSearchedInPlace : text.size();
#if A5_CONVERSION_SSE2
  const __m128i wanted = _mm_set1_epi8(byte);
  for (; at + 16 <= in_place_end; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    if (hits != 0) return at + static_cast<std::size_t>(std::countr_zero(hits));
  }
#endif
  if (in_place_end == text.size()) {
    for (; at < in_place_end; ++at) {
      if (text[at] == byte) return at;
    }
    return std::string_view::npos;
  }
  const void* hit = std::memchr(text.data() + at, byte, text.size() - at);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
             : std::string_view::npos;
}

}  // namespace conversion
