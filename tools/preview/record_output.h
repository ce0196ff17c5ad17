#pragma once

#include <string>

#include "export_preview.h"

namespace preview {

// One record as a block of lines: its export line, then its nine fields.
void append_table_record(std::string& out, const PreviewRecord& record);

// One record as one JSON object on one line, keys in the record's order after "line".
void append_json_record(std::string& out, const PreviewRecord& record);

// The table's last line: how many records it shows.
void append_record_count(std::string& out, std::uint64_t records);

void append_warning(std::string& out, const PreviewWarning& warning);

}  // namespace preview
