/*
 * Splits a byte source into lines that end in CR or CR LF, reading it block by block. read_line()
 * and eof() go through has_line_byte(), which calls fill() for a new block once the old one is
 * used up and ends the text at the first Ctrl-Z. Within a block, next_ <= ctrl_z_ <= filled_
 * holds. An empty line and the end both give an empty string, so eof() must be asked first.
 */
#include "line_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fold.h"

namespace conversion {

namespace {

std::size_t find_byte(const std::vector<char>& block, std::size_t from, std::size_t to, char byte) {
  const void* hit = std::memchr(block.data() + from, byte, to - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - block.data()) : to;
}

}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t block_size)
    : source_(source), block_(std::max<std::size_t>(block_size, 1)) {}

bool LineReader::fill() {
  if (next_ < filled_) return true;
  if (ended_) return false;
  // Added before next_ and filled_ are reset, or bytes_consumed() would lose the finished block.
  consumed_before_block_ += filled_;
  next_ = filled_ = ctrl_z_ = 0;
  const IoResult result = source_.read(block_);
  if (result.error != 0) {
    // A failed read is never retried: what it delivered is the last data there is.
    error_ = result.error;
    ended_ = true;
  }
  if (result.count == 0) {
    ended_ = true;
    return false;
  }
  filled_ = std::min(result.count, block_.size());
  // Only the first Ctrl-Z matters: nothing after it is ever read.
  ctrl_z_ = find_byte(block_, 0, filled_, kCtrlZ);
  return true;
}

bool LineReader::has_line_byte() {
  if (stopped_at_ctrl_z_ || !fill()) return false;
  if (next_ == ctrl_z_) {
    stopped_at_ctrl_z_ = true;
    return false;
  }
  return true;
}

void LineReader::skip_lf_after_cr() {
  // Goes through has_line_byte() because the LF may be the first byte of the next block.
  if (has_line_byte() && block_[next_] == kLF) ++next_;
}

std::string LineReader::read_line() {
  std::string line;
  while (has_line_byte()) {
    // Only CR ends a line; an LF without one before it stays in the text.
    const std::size_t stop = find_byte(block_, next_, ctrl_z_, kCR);
    line.append(block_.data() + next_, stop - next_);
    next_ = stop;
    if (stop < ctrl_z_) {
      ++next_;
      skip_lf_after_cr();
      break;
    }
  }
  return line;
}

bool LineReader::eof() { return !has_line_byte(); }

// Clears the error as it returns it, so each is reported once.
OsError LineReader::take_error() { return std::exchange(error_, 0); }

bool LineReader::stopped_at_ctrl_z() const { return stopped_at_ctrl_z_; }

std::uint64_t LineReader::bytes_consumed() const { return consumed_before_block_ + next_; }

}  // namespace conversion
