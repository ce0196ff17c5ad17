#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "byte_source.h"
#include "fold.h"

namespace preview {

// The export as the pre-pass folds it, handed out block by block, with the export line
// numbers that the preview reports. A physical line of the export ends with CR LF, a lone
// CR or a lone LF, inside quotes or not; the folded bytes no longer show them all.
class FoldingSource : public conversion::ByteSource {
 public:
  explicit FoldingSource(conversion::ByteSource& export_bytes);

  // Folds the next export bytes into `buffer`. Gives 0 bytes only at the end of the export or
  // after a failed read.
  conversion::IoResult read(std::span<char> buffer) override;

  // The export line of the line that follows the next CR of the folded bytes not asked for yet
  // (every CR that survives the folding ends a line, CR LF or not).
  std::uint64_t take_line_after_cr();
  // The export line of the first Ctrl-Z, once it has been folded.
  std::optional<std::uint64_t> ctrl_z_line() const { return ctrl_z_line_; }
  // The export line of the last byte folded so far that the folding kept.
  std::uint64_t last_kept_line() const { return last_kept_line_; }
  std::uint64_t folded_bytes() const { return folded_bytes_; }
  bool inside_quotes() const { return state_.inside_quotes; }

 private:
  // Counts the export lines over a block, as the folding's own state machine walks it.
  void count_lines(std::span<const char> block);
  // Sixteen bytes or fewer (the lowest `size`), as bit masks: bit i for byte i.
  struct Chunk {
    unsigned quote = 0, cr = 0, lf = 0, ctrl_z = 0;
    int size = 16;
  };
  void count_chunk(const Chunk& chunk);

  conversion::ByteSource& export_bytes_;
  std::vector<char> in_;
  conversion::FoldState state_;
  std::uint64_t folded_bytes_ = 0;
  // Line counting: its own copy of the quote state, for the block being counted.
  bool counting_inside_ = false;
  bool after_cr_ = false;   // the last byte counted was a CR: an LF next belongs to its line end
  std::uint64_t line_ = 1;  // of the next byte, but for a CR's line end not yet counted
  std::uint64_t last_kept_line_ = 1;
  std::optional<std::uint64_t> ctrl_z_line_;
  std::deque<std::uint64_t> lines_after_cr_;  // for the CRs folded but not yet taken
};

}  // namespace preview
