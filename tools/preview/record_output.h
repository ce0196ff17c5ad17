#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "export_preview.h"

namespace preview {

// The most bytes that either form of the record takes.
std::size_t record_size_bound(const PreviewRecord& record);

// One record as a block of lines: its export line, then its nine fields. Written at `out`,
// which has room for record_size_bound(record) bytes; returns the end of what was written.
char* write_table_record(char* out, const PreviewRecord& record);

// One record as one JSON object on one line, keys in the record's order after "line".
char* write_json_record(char* out, const PreviewRecord& record);

// The table's last line: how many records it shows.
void append_record_count(std::string& out, std::uint64_t records);

void append_warning(std::string& out, const PreviewWarning& warning);

}  // namespace preview
