#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report_files.h"
#include "run_report.h"

namespace a5report {

// One *.json file of the report folder: a run's report, or why it is none.
struct FolderEntry {
  std::string file;  // its name in the folder (UTF-8)
  std::optional<report::RunReport> report;
  std::string problem;  // when it is no report (UTF-8)
};

struct FolderReports {
  std::vector<FolderEntry> entries;  // in the folder's order
  // The temporary files of reports being written (UTF-8 names): one that stays is of a run
  // that was cut off, killed or hung, before its report was whole.
  std::vector<std::string> leftovers;
  std::string error;                 // the folder cannot be read (UTF-8)
};

// A report is a few hundred bytes; a file larger than this is none.
inline constexpr std::size_t kLargestReport = 1024 * 1024;

// Every entry of `folder` whose name ends in ".json" (in any case): read as a report, or
// listed with its problem (a folder of that name, a file that cannot be read, is too large or
// is not a report); and every temporary file of a report being written, as a leftover.
// Nothing is passed over without a word.
FolderReports read_folder(const std::string& folder, report::ReportFiles& files);

}  // namespace a5report
