// The AVX2 pre-pass kernel: 64 bytes at a time. The quote state of every byte is a prefix
// XOR of the quote mask, one carry-less multiply by all ones.
#include <array>
#include <bit>
#include <cstdint>

#include "fold_kernels.h"
#include "simd_target.h"

namespace conversion {

namespace {

#define A5_AVX2 A5_TARGET("avx2,pclmul,popcnt")

// For each mask of bytes to keep out of eight, the shuffle that moves them to the front.
constexpr std::array<std::uint64_t, 256> make_compress_shuffles() {
  std::array<std::uint64_t, 256> shuffles{};
  for (unsigned keep = 0; keep < 256; ++keep) {
    std::uint64_t shuffle = 0;
    int to = 0;
    for (int from = 0; from < 8; ++from) {
      if ((keep >> from) & 1U) shuffle |= std::uint64_t(from) << (8 * to++);
    }
    shuffles[keep] = shuffle;
  }
  return shuffles;
}

constexpr std::array<std::uint64_t, 256> kCompressShuffles = make_compress_shuffles();

A5_AVX2 std::uint64_t equal_mask(__m256i low, __m256i high, __m256i byte) {
  const auto low_bits =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, byte)));
  const auto high_bits =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, byte)));
  return (std::uint64_t{high_bits} << 32) | low_bits;
}

// 0xFF in each byte whose bit in `bits` (32 of them) is set.
A5_AVX2 __m256i bytes_of_bits(std::uint32_t bits) {
  const __m256i spread =
      _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)),
                          _mm256_setr_epi64x(0x0000000000000000, 0x0101010101010101,
                                             0x0202020202020202, 0x0303030303030303));
  const __m256i bit_of_byte = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
  return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit_of_byte), bit_of_byte);
}

// Copies 64 bytes that lose the bytes set in `dropped`; returns how many were written.
A5_AVX2 std::size_t compress_64(__m256i low, __m256i high, std::uint64_t dropped, char* out) {
  alignas(32) char bytes[64];
  _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), low);
  _mm256_store_si256(reinterpret_cast<__m256i*>(bytes + 32), high);
  std::size_t written = 0;
  for (int group = 0; group < 8; ++group) {
    const unsigned keep = ~static_cast<unsigned>(dropped >> (8 * group)) & 0xFFU;
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 8 * group));
    const __m128i moved = _mm_shuffle_epi8(eight, simd::to_xmm(kCompressShuffles[keep]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + written), moved);
    written += static_cast<std::size_t>(std::popcount(keep));
  }
  return written;
}

}  // namespace

A5_AVX2 std::size_t fold_line_breaks_avx2(std::string_view in, char* out, FoldState& state) {
  const __m256i quote = _mm256_set1_epi8(kQuote);
  const __m256i cr = _mm256_set1_epi8(kCR);
  const __m256i lf = _mm256_set1_epi8(kLF);
  const __m256i marker = _mm256_set1_epi8(kLineBreakMarker);
  // All ones while inside quotes.
  std::uint64_t carry = state.inside_quotes ? ~std::uint64_t{0} : 0;
  std::size_t read = 0;
  std::size_t written = 0;
  for (; in.size() - read >= 64; read += 64) {
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.data() + read));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.data() + read + 32));
    const std::uint64_t quotes = equal_mask(low, high, quote);
    const std::uint64_t inside = simd::prefix_xor(quotes) ^ carry;
    carry ^= std::uint64_t{0} - (std::popcount(quotes) & 1U);
    const std::uint64_t markers = equal_mask(low, high, cr) & inside;
    const std::uint64_t dropped = equal_mask(low, high, lf) & inside;
    if (markers != 0) {
      low = _mm256_blendv_epi8(low, marker, bytes_of_bits(static_cast<std::uint32_t>(markers)));
      high = _mm256_blendv_epi8(high, marker,
                                bytes_of_bits(static_cast<std::uint32_t>(markers >> 32)));
    }
    if (dropped == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), low);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written + 32), high);
      written += 64;
    } else {
      written += compress_64(low, high, dropped, out + written);
    }
  }
  state.inside_quotes = carry != 0;
  return written + fold_line_breaks_portable(in.substr(read), out + written, state);
}

}  // namespace conversion
