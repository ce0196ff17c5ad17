#include "page_file.h"

#include "report_table.h"
#include "report_writer.h"

namespace a5report {

std::string write_page(report::ReportFiles& files, const std::string& path, std::string_view page) {
  const report::ReportFiles::Contents existing = files.read(path, kPageMarker.size());
  if (!existing.error.empty()) {
    return "cannot be read to see whether a5report made it: " + files.to_utf8(existing.error);
  }
  if (existing.exists && !existing.bytes.starts_with(kPageMarker)) {
    return "a file of this name exists that a5report did not make; it is left as it is";
  }
  // A file that comes under the name meanwhile is not replaced unless it was ours already.
  const std::string error =
      report::write_whole_file(files, path, path, page, /*replace=*/existing.exists);
  return error.empty() ? std::string() : files.to_utf8(error);
}

}  // namespace a5report
