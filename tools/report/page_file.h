#pragma once

#include <string>
#include <string_view>

#include "report_files.h"

namespace a5report {

// Writes the page as `path`, whole (through a new temporary file beside it): as a new file,
// or over a file that starts with kPageMarker, one that a5report wrote before. Any other
// file of that name is left as it is. Returns empty when written, else why not (UTF-8).
std::string write_page(report::ReportFiles& files, const std::string& path, std::string_view page);

}  // namespace a5report
