#include "preview_output.h"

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

RecordWriter::RecordWriter(std::FILE* records, bool json) : records_(records), json_(json) {
  pending_.reserve(kWriteSize * 2);
}

void RecordWriter::record(const PreviewRecord& record) {
  ++count_;
  if (json_) {
    append_json_record(pending_, record);
  } else {
    append_table_record(pending_, record);
  }
  if (pending_.size() >= kWriteSize) write_out();
}

void RecordWriter::warning(const PreviewWarning& warning) { warnings_.add(warning); }

void RecordWriter::write_out() {
  if (!failed_ && std::fwrite(pending_.data(), 1, pending_.size(), records_) != pending_.size()) {
    failed_ = true;
  }
  pending_.clear();
  // A record of a very long line leaves its storage behind; give it back.
  if (pending_.capacity() > kWriteSize * 4) {
    pending_.shrink_to_fit();
    pending_.reserve(kWriteSize * 2);
  }
}

bool RecordWriter::finish(std::FILE* warnings) {
  if (!json_) append_record_count(pending_, count_);
  write_out();
  if (std::fflush(records_) != 0) failed_ = true;
  warnings_.write_to(warnings);
  return !failed_;
}

}  // namespace preview
