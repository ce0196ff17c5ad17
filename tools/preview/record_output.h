#pragma once

#include <ostream>

#include "export_preview.h"

namespace preview {

// One record as a block of lines: its export line, then its nine fields.
void print_table_record(std::ostream& out, const PreviewRecord& record);

// One record as one JSON object on one line, keys in the record's order after "line".
void print_json_record(std::ostream& out, const PreviewRecord& record);

void print_warning(std::ostream& out, const PreviewWarning& warning);

}  // namespace preview
