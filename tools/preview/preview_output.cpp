/*
 * Gathers records in a pending block that goes to the records stream once 64 KiB are waiting, and
 * keeps warnings apart in a spool. A record whose size bound fits one write is formatted straight
 * into the block; a longer one runs through PieceOut, which lets the block empty between pieces.
 * finish must come last: it adds the table's counts, flushes the records and only then releases
 * the warnings.
 */
#include "preview_output.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "record_output.h"

namespace preview {

void WarningSpool::add(const PreviewWarning& warning) {
  append_warning(held_, warning);
  // Once a spill has failed no other is tried, and held_ grows with what follows.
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
  // The file holds the older warnings and held_ the newest, so the file goes first to keep the
  // order.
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

// Writes a record through the pending block, a bounded piece at a time.
class RecordWriter::PieceOut {
 public:
  explicit PieceOut(RecordWriter& writer) : writer_(writer) {}

  void put(std::string_view text) {
    char* const at = writer_.room_for(text.size());
    std::copy(text.begin(), text.end(), at);
    writer_.pending_size_ += text.size();
  }
  void number(std::uint64_t number) { put(std::to_string(number)); }
  void text(std::string_view text, EscapeForm form) {
    put("\"");
    // Escaping looks at one byte at a time, so a cut anywhere, even inside a UTF-8 character,
    // gives the same output.
    for (std::size_t at = 0; at < text.size(); at += kPieceSize) {
      const std::string_view piece = text.substr(at, kPieceSize);
      char* const start = writer_.room_for(escaped_size_bound(piece.size()));
      writer_.pending_size_ +=
          static_cast<std::size_t>(write_escaped_piece(start, piece, form) - start);
    }
    put("\"");
  }

 private:
  RecordWriter& writer_;
};

RecordWriter::RecordWriter(std::FILE* records, bool json, bool ledger_read)
    : records_(records),
      json_(json),
      ledger_read_(ledger_read),
      pending_(std::make_unique_for_overwrite<char[]>(kWriteSize * 2)) {}

// The caller adds what it really wrote to pending_size_. The next call may empty the block, so the
// pointer must be used before it.
char* RecordWriter::room_for(std::size_t size) {
  if (pending_size_ + size > kWriteSize * 2) write_out();
  return pending_.get() + pending_size_;
}

void RecordWriter::record(const PreviewRecord& record) {
  ++count_;
  if (record.ledger == LedgerMark::converted_before) ++converted_before_;
  const std::size_t bound = record_size_bound(record);
  // Less than 64 KiB is pending here, so a bound of up to 64 KiB fits the 128 KiB block without an
  // early write.
  if (bound <= kWriteSize) {
    char* const start = room_for(bound);
    char* const end = json_ ? write_json_record(start, record) : write_table_record(start, record);
    pending_size_ += static_cast<std::size_t>(end - start);
  } else {
    PieceOut out(*this);
    if (json_) {
      emit_json_record(out, record);
    } else {
      emit_table_record(out, record);
    }
  }
  if (pending_size_ >= kWriteSize) write_out();
}

void RecordWriter::warning(const PreviewWarning& warning) {
  ++warning_count_;
  warnings_.add(warning);
}

void RecordWriter::write_out() {
  if (!failed_ && pending_size_ > 0 &&
      std::fwrite(pending_.get(), 1, pending_size_, records_) != pending_size_) {
    failed_ = true;
  }
  // Emptied even after a failure: later records still need room, and their output is dropped.
  pending_size_ = 0;
}

bool RecordWriter::finish(std::FILE* warnings) {
  if (!json_) {
    std::string count;
    append_record_count(count, count_);
    if (ledger_read_) append_ledger_count(count, converted_before_, count_);
    PieceOut(*this).put(count);
  }
  write_out();
  if (std::fflush(records_) != 0) failed_ = true;
  warnings_.write_to(warnings);
  return !failed_;
}

}  // namespace preview
