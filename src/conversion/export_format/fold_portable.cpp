// The portable pre-pass kernel: eight bytes at a time in a 64-bit word, without a branch per
// byte. Byte j of a mask word is 1 where byte j of the data word is of interest.
#include <bit>
#include <cstdint>
#include <cstring>

#include "fold_kernels.h"

namespace conversion {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kLow7Bits = 0x7F7F7F7F7F7F7F7F;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// 1 in each byte of `word` that equals `byte`. Exact: nothing carries from byte to byte.
constexpr std::uint64_t bytes_equal(std::uint64_t word, unsigned char byte) {
  const std::uint64_t difference = word ^ (kEveryByte * byte);
  const std::uint64_t nonzero = ((difference & kLow7Bits) + kLow7Bits) | difference;
  return (~nonzero & kHighBits) >> 7;
}

// The byte-at-a-time rule, for the last bytes of a block.
std::size_t fold_bytes(std::string_view in, char* out, bool& inside) {
  std::size_t written = 0;
  for (const char byte : in) {
    out[written] = inside && byte == kCR ? kLineBreakMarker : byte;
    written += inside && byte == kLF ? 0 : 1;
    inside ^= byte == kQuote;
  }
  return written;
}

}  // namespace

std::size_t fold_line_breaks_portable(std::string_view in, char* out, FoldState& state) {
  bool inside = state.inside_quotes;
  std::size_t read = 0;
  std::size_t written = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // All ones in each byte's lowest bit while inside quotes.
    std::uint64_t carry = inside ? kEveryByte : 0;
    for (; in.size() - read >= 8; read += 8) {
      std::uint64_t word;
      std::memcpy(&word, in.data() + read, 8);
      const std::uint64_t quotes = bytes_equal(word, kQuote);
      // Prefix parity of the quotes: byte j is inside quotes after bytes 0..j.
      std::uint64_t inside_mask = quotes ^ (quotes << 8);
      inside_mask ^= inside_mask << 16;
      inside_mask ^= inside_mask << 32;
      inside_mask ^= carry;
      carry = (inside_mask >> 56) * kEveryByte;
      const std::uint64_t markers = (bytes_equal(word, kCR) & inside_mask) * 0xFF;
      const std::uint64_t dropped = bytes_equal(word, kLF) & inside_mask;
      word ^= (word ^ (kEveryByte * 0xFE)) & markers;
      // Stored whole even when bytes are to be dropped: `written` <= `read` leaves room.
      std::memcpy(out + written, &word, 8);
      if (dropped == 0) {
        written += 8;
        continue;
      }
      for (int byte = 0; byte < 8; ++byte) {
        out[written] = static_cast<char>(word >> (8 * byte));
        written += 1 - ((dropped >> (8 * byte)) & 1);
      }
    }
    inside = carry != 0;
  }
  written += fold_bytes(in.substr(read), out + written, inside);
  state.inside_quotes = inside;
  return written;
}

}  // namespace conversion
