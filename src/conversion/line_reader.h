#pragma once

#include <cstddef>
#include <cstdint>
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
  // How many bytes of the data lie before the next byte to be read (line ends included).
  std::uint64_t bytes_consumed() const;

 private:
  // Makes the next byte available unless the data has ended or a read failed.
  bool fill();
  // True when a byte follows and it is not the Ctrl-Z that ends reading.
  bool has_line_byte();
  void skip_lf_after_cr();

  ByteSource& source_;
  std::vector<char> block_;
  std::size_t next_ = 0;    // next unread byte in block_
  std::size_t filled_ = 0;  // bytes of block_ holding data
  std::size_t ctrl_z_ = 0;  // first Ctrl-Z in block_, or filled_ when there is none
  std::uint64_t consumed_before_block_ = 0;
  bool ended_ = false;  // the data ended or a read failed; nothing is read again
  bool stopped_at_ctrl_z_ = false;
  OsError error_ = 0;
};

}  // namespace conversion
