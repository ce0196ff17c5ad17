#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fieldtyp.h"

namespace preview {

struct PreviewRecord {
  std::uint64_t line = 0;  // the export line on which the record's first byte stands
  conversion::fieldtyp record;
};

// Where the data will likely not come out as meant.
struct PreviewWarning {
  std::uint64_t line = 0;
  std::string text;
};

struct Preview {
  std::vector<PreviewRecord> records;
  std::vector<PreviewWarning> warnings;  // in the order of the export's lines
};

// Reads an export the way a conversion reads it: folds it, discards the first line and
// parses every later line of more than 20 characters.
Preview preview_export(std::string_view export_bytes);

}  // namespace preview
