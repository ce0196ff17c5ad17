#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "export_preview.h"

namespace preview {

// Warnings held back until every record has been written, as the preview has always shown
// them: after the records, also where both outputs go to one place. A few stay in memory;
// many go to a temporary file, so that memory stays small whatever the export holds.
class WarningSpool {
 public:
  static constexpr std::size_t kHeldInMemory = 256 * 1024;

  void add(const PreviewWarning& warning);
  // Writes every warning to `out`, in order. False when a write failed.
  bool write_to(std::FILE* out);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::string held_;
  std::unique_ptr<std::FILE, Closer> spilled_;
  bool spill_failed_ = false;
};

// Writes records as they come, as a table or as JSON lines, in large writes. A record of very
// long texts goes out in pieces, so that its output is never held whole.
class RecordWriter : public PreviewSink {
 public:
  // `ledger_read`: the records are marked by a ledger, and the table ends with how many of them
  // it holds.
  RecordWriter(std::FILE* records, bool json, bool ledger_read = false);

  void record(const PreviewRecord& record) override;
  void warning(const PreviewWarning& warning) override;

  // Writes what is left: the table's record count (and the ledger's), then the warnings to
  // `warnings`. False when a write of the records failed.
  bool finish(std::FILE* warnings);
  bool warned() const { return warning_count_ != 0; }

 private:
  static constexpr std::size_t kWriteSize = 64 * 1024;
  // Texts of a long record are escaped this much at a time.
  static constexpr std::size_t kPieceSize = 4 * 1024;
  class PieceOut;

  // Room for `size` more bytes, at most kWriteSize, after what is pending.
  char* room_for(std::size_t size);
  void write_out();

  std::FILE* records_;
  bool json_;
  bool ledger_read_;
  bool failed_ = false;
  std::uint64_t count_ = 0;
  std::uint64_t converted_before_ = 0;
  std::uint64_t warning_count_ = 0;
  std::unique_ptr<char[]> pending_;
  std::size_t pending_size_ = 0;
  WarningSpool warnings_;
};

}  // namespace preview
