#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
  // Reads `data` where it stands, as one block that is never copied. It must outlive the
  // reader.
  explicit LineReader(std::string_view data);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line without its end; empty once the end or a Ctrl-Z is reached.
  std::string read_line();
  // The same into `line`, reusing its storage.
  void read_line(std::string& line);
  // The same as a view into the reader's own storage, valid until the reader is next used.
  std::string_view read_line_view();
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
  // Looks for the first Ctrl-Z a stretch further on; the stretch keeps that second look at
  // the bytes close in time to the search for CR.
  void check_for_ctrl_z();
  // The first CR in the block at or after `from`, before any Ctrl-Z; null when there is none
  // in the block.
  const char* find_cr(std::size_t from);
  // Consumes the LF that directly follows a consumed CR, if one does.
  void skip_lf_after_cr();

  ByteSource* source_ = nullptr;  // null when reading a buffer in place
  std::vector<char> block_;
  const char* data_ = nullptr;    // the block being read
  std::size_t next_ = 0;          // next unread byte of the block
  std::size_t filled_ = 0;        // bytes of the block holding data
  std::size_t checked_ = 0;       // bytes of the block known to hold no Ctrl-Z (or up to it)
  bool ctrl_z_in_block_ = false;  // the byte at checked_ is the first Ctrl-Z
  std::uint64_t consumed_before_block_ = 0;
  bool ended_ = false;  // the data ended or a read failed; nothing is read again
  bool stopped_at_ctrl_z_ = false;
  OsError error_ = 0;
  std::string carry_;  // a line that does not lie whole in one block
};

}  // namespace conversion
