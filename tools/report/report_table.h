#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report_folder.h"

namespace a5report {

// The exit codes.
enum ExitCode : int {
  kAllDone = 0,     // every report says done, or that there is no export yet
  kNotAllDone = 1,  // a run failed, stopped or was not whole, a file is no report, or there
                    // are no reports
  kCannotRun = 2,   // a bad command line, a folder that cannot be read, a page not written
};

// Most urgent first: files that are no report, then failed, stopped and not whole runs, those
// with no export yet, and done runs; within each, by user (ASCII letters without regard to case, then byte for byte), then machine, then
// file name.
void sort_by_urgency(std::vector<FolderEntry>& entries);

// The table for the console, one line per report, under a line of headings, then a line
// that counts them. Times are UTC. Control characters and bytes that are not UTF-8 in any text
// are written as \n, \xHH and so on.
std::string table_text(const std::vector<FolderEntry>& entries);

// What the first bytes of every page that a5report writes are: a page that begins otherwise
// is not its own, and is never replaced.
inline constexpr std::string_view kPageMarker =
    "<!DOCTYPE html>\n<!-- Made by a5report: the run reports of the Agendra 5 Converter. -->\n";

// The same table as a self-contained HTML page (no script, nothing loaded from elsewhere),
// each state in its own colour and in words, with each export's full name, the time it was
// made (`made`, seconds since 1970, UTC), the office's totals (users in each state,
// appointments created) and the leftover temporary files as warnings. `folder` is shown as
// its heading.
std::string html_page(const std::vector<FolderEntry>& entries, std::string_view folder,
                      std::uint64_t made, const std::vector<std::string>& leftovers);

// The warning for a leftover temporary file of a report.
std::string leftover_text(std::string_view name);

ExitCode exit_code_for(const std::vector<FolderEntry>& entries);

}  // namespace a5report
