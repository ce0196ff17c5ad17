#pragma once

// The preview as it was first written: the whole export read into memory, folded into a
// second copy, every record and warning kept and printed through streams at the end. The
// streaming preview is held against it byte for byte.

#include <ostream>
#include <string>
#include <string_view>

#include "export_preview.h"

namespace preview::whole_export {

Preview preview_export(std::string_view export_bytes);

void print_table_record(std::ostream& out, const PreviewRecord& record);
void print_json_record(std::ostream& out, const PreviewRecord& record);
void print_warning(std::ostream& out, const PreviewWarning& warning);

// What the program wrote: the records (and the table's count) to standard output, the
// warnings to standard error.
struct Printed {
  std::string out;
  std::string err;
};
Printed print_preview(const Preview& result, bool json);

}  // namespace preview::whole_export
