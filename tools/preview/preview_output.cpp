#include "preview_output.h"

#include <algorithm>
#include <vector>

#include "record_output.h"

namespace preview {

void WarningSpool::add(const PreviewWarning& warning) {
  append_warning(held_, warning);
  if (held_.size() < kHeldInMemory || spill_failed_) return;
  if (!spilled_) {
    spilled_.reset(std::tmpfile());
    // Without a temporary file they stay in memory: the output matters more.
    if (!spilled_) {
      spill_failed_ = true;
      return;
    }
  }
  if (std::fwrite(held_.data(), 1, held_.size(), spilled_.get()) != held_.size()) {
    spill_failed_ = true;
    return;
  }
  held_.clear();
}

bool WarningSpool::write_to(std::FILE* out) {
  bool written = true;
  if (spilled_) {
    std::rewind(spilled_.get());
    std::vector<char> block(64 * 1024);
    while (const std::size_t count = std::fread(block.data(), 1, block.size(), spilled_.get())) {
      written = std::fwrite(block.data(), 1, count, out) == count && written;
    }
  }
  written = std::fwrite(held_.data(), 1, held_.size(), out) == held_.size() && written;
  return std::fflush(out) == 0 && written;
}

RecordWriter::RecordWriter(std::FILE* records, bool json) : records_(records), json_(json) {}

char* RecordWriter::room_for(std::size_t size) {
  if (pending_size_ + size > pending_capacity_) {
    write_out();
    // A record of a very long line gets room of its own, given back after it.
    const std::size_t capacity = std::max(size, kWriteSize * 2);
    if (capacity != pending_capacity_) {
      pending_ = std::make_unique_for_overwrite<char[]>(capacity);
      pending_capacity_ = capacity;
    }
  }
  return pending_.get() + pending_size_;
}

void RecordWriter::record(const PreviewRecord& record) {
  ++count_;
  char* const start = room_for(record_size_bound(record));
  char* const end = json_ ? write_json_record(start, record) : write_table_record(start, record);
  pending_size_ += static_cast<std::size_t>(end - start);
  if (pending_size_ >= kWriteSize) write_out();
  if (pending_capacity_ > kWriteSize * 2) {
    write_out();
    pending_.reset();
    pending_capacity_ = 0;
  }
}

void RecordWriter::warning(const PreviewWarning& warning) { warnings_.add(warning); }

void RecordWriter::write_out() {
  if (!failed_ && pending_size_ > 0 &&
      std::fwrite(pending_.get(), 1, pending_size_, records_) != pending_size_) {
    failed_ = true;
  }
  pending_size_ = 0;
}

bool RecordWriter::finish(std::FILE* warnings) {
  if (!json_) {
    std::string count;
    append_record_count(count, count_);
    char* const start = room_for(count.size());
    std::copy(count.begin(), count.end(), start);
    pending_size_ += count.size();
  }
  write_out();
  if (std::fflush(records_) != 0) failed_ = true;
  warnings_.write_to(warnings);
  return !failed_;
}

}  // namespace preview
