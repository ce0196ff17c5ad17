#include "folding_source.h"

#include <array>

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

void FoldingSource::count_lines(std::span<const char> block) {
  const auto* at = reinterpret_cast<const unsigned char*>(block.data());
  const auto* const end = at + block.size();
  while (at < end) {
    // Ordinary bytes lie on one line and are all kept.
    const auto* const run = at;
    while (at < end && !kSpecial[*at]) ++at;
    if (at != run) {
      if (after_cr_) {
        after_cr_ = false;
        ++line_;
      }
      last_kept_line_ = line_;
      if (at == end) break;
    }
    const char byte = static_cast<char>(*at++);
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
}

std::uint64_t FoldingSource::take_line_after_cr() {
  // Every CR of the folded bytes was counted when its block was folded.
  if (lines_after_cr_.empty()) return line_;
  const std::uint64_t line = lines_after_cr_.front();
  lines_after_cr_.pop_front();
  return line;
}

}  // namespace preview
