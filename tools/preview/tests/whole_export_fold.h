#pragma once

// The preview as it was first written, kept as the model that the streaming preview is held
// against: the whole export folded in memory, with the folded offset of every export line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace preview::whole_export {

// An export folded in memory as the pre-pass folds it, remembering where each physical line
// of the export (ended by CR LF, a lone CR or a lone LF) begins in the folded bytes.
struct FoldedExport {
  std::string bytes;
  std::vector<std::size_t> line_starts;  // folded offset of each export line's first byte
  bool ends_inside_quotes = false;

  // The 1-based export line on which the byte at a folded offset stands.
  std::uint64_t export_line_at(std::size_t folded_offset) const;
};

FoldedExport fold_export(std::string_view export_bytes);

}  // namespace preview::whole_export
