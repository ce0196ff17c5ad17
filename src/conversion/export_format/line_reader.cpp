#include "line_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fold.h"

namespace conversion {

namespace {

// A stretch that stays in the first-level cache between the look for Ctrl-Z and the search
// for CR, and is long against the cost of one memchr call.
constexpr std::size_t kCtrlZStretch = 16 * 1024;

}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t block_size)
    : source_(&source), block_(std::max<std::size_t>(block_size, 1)), data_(block_.data()) {}

LineReader::LineReader(std::string_view data)
    : data_(data.data()), filled_(data.size()), ended_(true) {}

bool LineReader::fill() {
  if (next_ < filled_) return true;
  if (ended_) return false;
  consumed_before_block_ += filled_;
  next_ = filled_ = checked_ = 0;
  const IoResult result = source_->read(block_);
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
  ctrl_z_in_block_ = false;
  return true;
}

void LineReader::check_for_ctrl_z() {
  // An LF skipped after a CR may stand past the stretch checked so far.
  checked_ = std::max(checked_, next_);
  const std::size_t end = std::min(filled_, checked_ + kCtrlZStretch);
  const void* hit = std::memchr(data_ + checked_, kCtrlZ, end - checked_);
  if (hit) {
    checked_ = static_cast<std::size_t>(static_cast<const char*>(hit) - data_);
    ctrl_z_in_block_ = true;
  } else {
    checked_ = end;
  }
}

bool LineReader::has_line_byte() {
  if (stopped_at_ctrl_z_) return false;
  if (next_ == filled_ && !fill()) return false;
  if (checked_ <= next_ && !ctrl_z_in_block_) check_for_ctrl_z();
  if (ctrl_z_in_block_ && next_ == checked_) {
    stopped_at_ctrl_z_ = true;
    return false;
  }
  return true;
}

const char* LineReader::find_cr(std::size_t from) {
  for (;;) {
    if (const void* hit = std::memchr(data_ + from, kCR, checked_ - from)) {
      return static_cast<const char*>(hit);
    }
    if (ctrl_z_in_block_ || checked_ == filled_) return nullptr;
    from = checked_;
    check_for_ctrl_z();
  }
}

void LineReader::skip_lf_after_cr() {
  if (has_line_byte() && data_[next_] == kLF) ++next_;
}

std::string_view LineReader::read_line_view() {
  if (!has_line_byte()) return {};
  // Most lines lie whole in the block: they are handed out where they stand.
  if (const char* cr = find_cr(next_)) {
    const std::string_view line(data_ + next_, static_cast<std::size_t>(cr - (data_ + next_)));
    next_ = static_cast<std::size_t>(cr - data_) + 1;
    if (next_ < filled_) {
      if (data_[next_] == kLF) ++next_;
      return line;
    }
    // The CR ends the block: the next block, which may begin with its LF, replaces this one.
    carry_.assign(line);
    skip_lf_after_cr();
    return carry_;
  }
  carry_.clear();
  for (;;) {
    // No CR up to the Ctrl-Z or the block's end: the line goes on into the next block.
    carry_.append(data_ + next_, checked_ - next_);
    next_ = checked_;
    if (!has_line_byte()) return carry_;
    if (const char* cr = find_cr(next_)) {
      const auto end = static_cast<std::size_t>(cr - data_);
      carry_.append(data_ + next_, end - next_);
      next_ = end + 1;
      skip_lf_after_cr();
      return carry_;
    }
  }
}

void LineReader::read_line(std::string& line) { line.assign(read_line_view()); }

std::string LineReader::read_line() { return std::string(read_line_view()); }

bool LineReader::eof() { return !has_line_byte(); }

OsError LineReader::take_error() { return std::exchange(error_, 0); }

bool LineReader::stopped_at_ctrl_z() const { return stopped_at_ctrl_z_; }

std::uint64_t LineReader::bytes_consumed() const { return consumed_before_block_ + next_; }

}  // namespace conversion
