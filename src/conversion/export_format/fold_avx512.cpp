// The AVX-512 pre-pass kernel: 64 bytes at a time, with no branch on the data. The quote
// state of every byte is a prefix XOR of the quote mask (one carry-less multiply by all
// ones); the LFs inside quotes leave by a byte compress.
#include <bit>
#include <cstdint>

#include "fold_kernels.h"
#include "simd_target.h"

// 64-bit builds only (fold_kernels.h).
#if A5_X86_64

namespace conversion {

namespace {

#define A5_AVX512 A5_TARGET("avx512f,avx512bw,avx512vbmi2,pclmul,popcnt")

// Folds the bytes of `data` that `valid` marks (all of them but at the end); returns the
// bytes to keep, at the front of the result, and their number in `kept`.
A5_AVX512 __m512i fold_64(__m512i data, __mmask64 valid, std::uint64_t& carry,
                          std::uint64_t& kept) {
  const __m512i quote = _mm512_set1_epi8(kQuote);
  const __m512i cr = _mm512_set1_epi8(kCR);
  const __m512i lf = _mm512_set1_epi8(kLF);
  const std::uint64_t quotes = _mm512_mask_cmpeq_epi8_mask(valid, data, quote);
  const std::uint64_t inside = simd::prefix_xor(quotes) ^ carry;
  const std::uint64_t markers = _mm512_mask_cmpeq_epi8_mask(valid, data, cr) & inside;
  const std::uint64_t dropped = _mm512_mask_cmpeq_epi8_mask(valid, data, lf) & inside;
  const std::uint64_t keep = static_cast<std::uint64_t>(valid) & ~dropped;
  kept = static_cast<std::uint64_t>(std::popcount(keep));
  // The state after the last valid byte: the parity of all quotes, folded into the carry.
  carry ^= std::uint64_t{0} - (std::popcount(quotes) & 1U);
  const __m512i folded = _mm512_mask_mov_epi8(data, markers, _mm512_set1_epi8(kLineBreakMarker));
  return _mm512_maskz_compress_epi8(keep, folded);
}

}  // namespace

A5_AVX512 std::size_t fold_line_breaks_avx512(std::string_view in, char* out, FoldState& state) {
  std::uint64_t carry = state.inside_quotes ? ~std::uint64_t{0} : 0;
  std::size_t read = 0;
  std::size_t written = 0;
  std::uint64_t kept = 0;
  for (; in.size() - read >= 64; read += 64) {
    const __m512i data = _mm512_loadu_si512(in.data() + read);
    const __m512i folded = fold_64(data, ~__mmask64{0}, carry, kept);
    // Stored whole: `written` <= `read` leaves room for it.
    _mm512_storeu_si512(out + written, folded);
    written += kept;
  }
  if (const std::size_t left = in.size() - read; left != 0) {
    const __mmask64 valid = (std::uint64_t{1} << left) - 1;
    const __m512i data = _mm512_maskz_loadu_epi8(valid, in.data() + read);
    const __m512i folded = fold_64(data, valid, carry, kept);
    _mm512_mask_storeu_epi8(out + written, (std::uint64_t{1} << kept) - 1, folded);
    written += kept;
  }
  state.inside_quotes = carry != 0;
  return written;
}

}  // namespace conversion

#endif  // A5_X86_64
