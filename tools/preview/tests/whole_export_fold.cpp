#include "whole_export_fold.h"

#include <algorithm>

#include "fold.h"

namespace preview::whole_export {

namespace {

// Where each physical line of the export begins: after CR LF, a lone CR or a lone LF.
std::vector<std::size_t> physical_line_starts(std::string_view bytes) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == conversion::kCR && i + 1 < bytes.size() && bytes[i + 1] == conversion::kLF) {
      ++i;
    }
    if (bytes[i] == conversion::kCR || bytes[i] == conversion::kLF) starts.push_back(i + 1);
  }
  return starts;
}

}  // namespace

FoldedExport fold_export(std::string_view export_bytes) {
  // Folding line by line gives the same bytes as folding the whole (the state carries
  // over) and shows where each line's bytes land.
  const std::vector<std::size_t> starts = physical_line_starts(export_bytes);
  FoldedExport folded;
  folded.bytes.resize(export_bytes.size());
  conversion::FoldState state;
  std::size_t written = 0;
  for (std::size_t line = 0; line < starts.size(); ++line) {
    const std::size_t end = line + 1 < starts.size() ? starts[line + 1] : export_bytes.size();
    folded.line_starts.push_back(written);
    written += conversion::fold_line_breaks(export_bytes.substr(starts[line], end - starts[line]),
                                            folded.bytes.data() + written, state);
  }
  folded.bytes.resize(written);
  folded.ends_inside_quotes = state.inside_quotes;
  return folded;
}

std::uint64_t FoldedExport::export_line_at(std::size_t folded_offset) const {
  // A line whose bytes all vanished (an LF inside quotes) starts where the next one does;
  // the byte belongs to the last line starting at or before it.
  const auto after = std::upper_bound(line_starts.begin(), line_starts.end(), folded_offset);
  return static_cast<std::uint64_t>(after - line_starts.begin());
}

}  // namespace preview::whole_export
