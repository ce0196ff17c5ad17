#include "folding_source.h"

#include <array>
#include <bit>

#include "sse2.h"

namespace preview {

namespace {

using conversion::kCR;
using conversion::kCtrlZ;
using conversion::kLF;
using conversion::kQuote;

// The bytes that change the quote state or the line count, or that the preview reports on.
constexpr std::array<bool, 256> special_bytes() {
  std::array<bool, 256> special{};
  for (const char c : {kQuote, kCR, kLF, kCtrlZ}) special[static_cast<unsigned char>(c)] = true;
  return special;
}

constexpr std::array<bool, 256> kSpecial = special_bytes();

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

void FoldingSource::count_ordinary_before(std::uint64_t end) {
  if (end == counted_) return;
  // Ordinary bytes lie on one line and are all kept; the first ends a CR's line.
  if (after_cr_) {
    after_cr_ = false;
    ++line_;
  }
  last_kept_line_ = line_;
  counted_ = end;
}

void FoldingSource::count_special(std::uint64_t at, char byte) {
  count_ordinary_before(at);
  counted_ = at + 1;
  if (after_cr_) {
    after_cr_ = false;
    if (byte != kLF) ++line_;  // the CR ended a line on its own
  }
  switch (byte) {
    case kQuote:
      counting_inside_ = !counting_inside_;
      last_kept_line_ = line_;
      break;
    case kCR:
      // Outside quotes the CR stays and ends a line of the folded bytes too.
      if (!counting_inside_) lines_after_cr_.push_back(line_ + 1);
      after_cr_ = true;
      last_kept_line_ = line_;
      break;
    case kLF:
      // Inside quotes the folding drops it.
      if (!counting_inside_) last_kept_line_ = line_;
      ++line_;
      break;
    default:  // Ctrl-Z
      if (!ctrl_z_line_) ctrl_z_line_ = line_;
      last_kept_line_ = line_;
      break;
  }
}

void FoldingSource::count_lines(std::span<const char> block) {
  const std::uint64_t base = counted_;
  std::size_t at = 0;
#if A5_CONVERSION_SSE2
  // Sixteen bytes at a time: most hold no special byte, or one or two.
  const __m128i quote = _mm_set1_epi8(kQuote);
  const __m128i cr = _mm_set1_epi8(kCR);
  const __m128i lf = _mm_set1_epi8(kLF);
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  for (; at + 16 <= block.size(); at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.data() + at));
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, cr)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, ctrl_z)));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(special)); mask != 0;
         mask &= mask - 1) {
      const std::size_t i = at + static_cast<std::size_t>(std::countr_zero(mask));
      count_special(base + i, block[i]);
    }
  }
#endif
  for (; at < block.size(); ++at) {
    if (kSpecial[static_cast<unsigned char>(block[at])]) count_special(base + at, block[at]);
  }
  count_ordinary_before(base + block.size());
}

std::uint64_t FoldingSource::take_line_after_cr() {
  // Every CR of the folded bytes was counted when its block was folded.
  if (lines_after_cr_.empty()) return line_;
  const std::uint64_t line = lines_after_cr_.front();
  lines_after_cr_.pop_front();
  return line;
}

}  // namespace preview
