#include "folding_source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "sse2.h"

namespace preview {

namespace {

using conversion::kCR;
using conversion::kCtrlZ;
using conversion::kLF;
using conversion::kQuote;

// The set bits of a chunk's mask; without a popcount instruction to count on, by table.
constexpr std::array<std::uint8_t, 256> bit_counts() {
  std::array<std::uint8_t, 256> counts{};
  for (unsigned i = 0; i < 256; ++i) counts[i] = static_cast<std::uint8_t>(std::popcount(i));
  return counts;
}

constexpr std::array<std::uint8_t, 256> kBitCounts = bit_counts();

unsigned bit_count(unsigned mask) {
  return kBitCounts[mask & 0xffu] + kBitCounts[(mask >> 8) & 0xffu];
}

}  // namespace

FoldingSource::FoldingSource(conversion::ByteSource& export_bytes) : export_bytes_(export_bytes) {}

conversion::IoResult FoldingSource::read(std::span<char> buffer) {
  if (in_.size() < buffer.size()) in_.resize(buffer.size());
  for (;;) {
    const conversion::IoResult got = export_bytes_.read(std::span<char>(in_.data(), buffer.size()));
    const std::span<const char> block(in_.data(), got.count);
    const std::size_t folded = conversion::fold_line_breaks(
        std::string_view(block.data(), block.size()), buffer.data(), state_);
    count_lines(block);
    folded_bytes_ += folded;
    // A block of nothing but LFs inside quotes folds to nothing, which would read as the end.
    if (folded > 0 || got.count == 0 || got.error != 0) return {folded, got.error};
  }
}

void FoldingSource::count_chunk(const Chunk& chunk) {
  const unsigned last_bit = 1u << (chunk.size - 1);
  // A CR left from the chunk before ended a line on its own unless an LF comes first here.
  std::uint64_t start_line = line_;
  if (after_cr_ && (chunk.lf & 1u) == 0) ++start_line;
  // Line ends: every LF, and every CR not followed by an LF; whether the last byte's CR is
  // followed by one the next chunk tells.
  const unsigned ends = chunk.lf | (chunk.cr & ~(chunk.lf >> 1) & ~last_bit);
  const auto line_at = [&](unsigned index) {
    return start_line + bit_count(ends & ((1u << index) - 1));
  };
  // The quote state at each byte other than a quote: the parity of the quotes before it.
  unsigned parity = chunk.quote;
  parity ^= parity << 1;
  parity ^= parity << 2;
  parity ^= parity << 4;
  parity ^= parity << 8;
  const unsigned inside = (counting_inside_ ? ~parity : parity) & 0xffffu;

  // Outside quotes the CR stays and ends a line of the folded bytes too.
  for (unsigned outside_cr = chunk.cr & ~inside; outside_cr != 0; outside_cr &= outside_cr - 1) {
    lines_after_cr_.push_back(line_at(static_cast<unsigned>(std::countr_zero(outside_cr))) + 1);
  }
  if (chunk.ctrl_z != 0 && !ctrl_z_line_) {
    ctrl_z_line_ = line_at(static_cast<unsigned>(std::countr_zero(chunk.ctrl_z)));
  }
  // Every byte is kept but an LF inside quotes.
  const unsigned kept = (last_bit | (last_bit - 1)) & ~(chunk.lf & inside);
  if (kept != 0) {
    last_kept_line_ = line_at(static_cast<unsigned>(std::bit_width(kept) - 1));
  }
  line_ = start_line + bit_count(ends);
  after_cr_ = (chunk.cr & last_bit) != 0;
  if ((parity & last_bit) != 0) counting_inside_ = !counting_inside_;
}

void FoldingSource::count_lines(std::span<const char> block) {
  std::size_t at = 0;
  Chunk chunk;
#if A5_CONVERSION_SSE2
  const __m128i quote = _mm_set1_epi8(kQuote);
  const __m128i cr = _mm_set1_epi8(kCR);
  const __m128i lf = _mm_set1_epi8(kLF);
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  for (; at + 16 <= block.size(); at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.data() + at));
    chunk.quote = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
    chunk.cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    chunk.lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    chunk.ctrl_z = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ctrl_z)));
    // Most chunks hold no byte of concern, or only quotes.
    if ((chunk.cr | chunk.lf | chunk.ctrl_z) == 0 && !after_cr_) {
      if (bit_count(chunk.quote) % 2 != 0) counting_inside_ = !counting_inside_;
      last_kept_line_ = line_;
      continue;
    }
    count_chunk(chunk);
  }
#endif
  while (at < block.size()) {
    chunk = Chunk{};
    chunk.size = static_cast<int>(std::min<std::size_t>(16, block.size() - at));
    for (int i = 0; i < chunk.size; ++i) {
      const unsigned bit = 1u << i;
      switch (block[at + static_cast<std::size_t>(i)]) {
        case kQuote:
          chunk.quote |= bit;
          break;
        case kCR:
          chunk.cr |= bit;
          break;
        case kLF:
          chunk.lf |= bit;
          break;
        case kCtrlZ:
          chunk.ctrl_z |= bit;
          break;
        default:
          break;
      }
    }
    count_chunk(chunk);
    at += static_cast<std::size_t>(chunk.size);
  }
}

std::uint64_t FoldingSource::take_line_after_cr() {
  // Every CR of the folded bytes was counted when its block was folded.
  if (lines_after_cr_.empty()) return line_;
  const std::uint64_t line = lines_after_cr_.front();
  lines_after_cr_.pop_front();
  return line;
}

}  // namespace preview
