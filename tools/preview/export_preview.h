#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_source.h"
#include "fieldtyp.h"

namespace preview {

// What a ledger of converted appointments says of a record.
enum class LedgerMark : std::uint8_t {
  none,              // no ledger is asked: the output shows no mark
  converted_before,  // the ledger holds it: a delta conversion passes it over
  fresh,             // the ledger does not hold it: a conversion creates it
};

struct PreviewRecord {
  std::uint64_t line = 0;  // the export line on which the record's first byte stands
  LedgerMark ledger = LedgerMark::none;
  conversion::fieldtyp record;
};

// Where the data will likely not come out as meant.
struct PreviewWarning {
  std::uint64_t line = 0;
  std::string text;
};

// Takes the preview as it is read, in the order of the export's lines. What it is handed
// is valid only during the call.
class PreviewSink {
 public:
  virtual ~PreviewSink() = default;
  virtual void record(const PreviewRecord& record) = 0;
  virtual void warning(const PreviewWarning& warning) = 0;
};

struct PreviewEnd {
  conversion::OsError read_error = 0;  // of a read of the export that failed, or 0
  // Why a conversion would refuse the export for its encoding; empty when it would not.
  std::string refusal;
  bool refused_unread = false;  // refused by its mark, before any line was read
};

// Reads an export the way a conversion reads it: folds it, discards the first line and
// parses every later line of more than 20 characters. It holds one block and one line at a
// time. A UTF-16 mark is refused at once; a UTF-8 mark reads the texts as UTF-8, and their
// fault is a refusal at the end. Without a mark, a text that looks like UTF-8 is warned of
// once, at the end, as a warning of line 0 (the whole file).
PreviewEnd preview_export(conversion::ByteSource& export_bytes, PreviewSink& sink,
                          std::size_t block_size = 64 * 1024);

struct Preview {
  std::vector<PreviewRecord> records;
  std::vector<PreviewWarning> warnings;  // in the order of the export's lines
  std::string refusal;
};

// The whole preview of an export held in memory.
Preview preview_export(std::string_view export_bytes, std::size_t block_size = 64 * 1024);

}  // namespace preview
