#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report_files.h"
#include "run_report.h"

namespace report {

// Writes `bytes` as the file `path`, whole or not at all: into a new temporary file
// ("<temporary_base>.<process id>-<n>.tmp", created new, never over anything, in the same
// folder as `path`), put on the disk, then renamed to `path`: over the file there when
// `replace`, else only while there is none. Returns empty when written; else the reason (the
// system's text), and no temporary file is left behind.
std::string write_whole_file(ReportFiles& files, const std::string& path,
                             const std::string& temporary_base, std::string_view bytes,
                             bool replace);

// The temporary file's name while write_whole_file writes: "<base>.<process id>-<n>.tmp".
std::string temporary_name(const std::string& base, std::uint64_t process_id, int attempt);
// Whether a file's name (without its folder) is such a temporary file's: one that stays was
// left by a writer that was cut off.
bool is_temporary_name(std::string_view name);

// Writes `report` into `folder` as its machine's and user's own file
// (report_file_name(report.machine, report.user)), replacing only that file, and only whole
// (write_whole_file, the temporary file named after the report's own stem, so that runs of
// other users and machines never meet it). Returns empty when written, else the reason.
std::string write_report(const std::string& folder, const RunReport& report, ReportFiles& files);

// The command-line converter's last step with --report FOLDER, after its summary, whatever
// the run's end. A report that cannot be written must not change the run's outcome: this
// never throws, and returns the text of the warning to show ("The report of this run could
// not be written into "FOLDER": REASON."), or empty when the report was written. The text is
// in the system's code page (the folder as given, the system's error text).
std::string publish_run_report(const std::string& folder, const RunReport& report,
                               ReportFiles& files) noexcept;

}  // namespace report
