#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "byte_source.h"

namespace conversion {

// Reads lines of the intermediate file: a line ends before CR, Ctrl-Z or the end of the
// data; CR and a directly following LF are consumed; a Ctrl-Z ends reading for good; an
// LF not after a CR stays in the line. A failed read ends reading as at the end.
class LineReader {
 public:
  static constexpr std::size_t kDefaultBlockSize = 64 * 1024;

  explicit LineReader(ByteSource& source, std::size_t block_size = kDefaultBlockSize);

  // The next line without its end; empty once the end or a Ctrl-Z is reached.
  std::string read_line();
  // True when the next byte is a Ctrl-Z or the data has ended. Consumes nothing.
  bool eof();
  // The error of the read that failed since the last call, or 0.
  OsError take_error();
  // Whether reading stopped at a Ctrl-Z (bytes after it are never read).
  bool stopped_at_ctrl_z() const;
};

}  // namespace conversion
