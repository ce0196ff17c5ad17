#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace report {

// What one run of the command-line converter leaves in the report folder, so that an
// administrator who converts a whole office sees every user's outcome in one place.
struct RunReport {
  std::string user, machine;      // as the system gives them (UTF-8)
  std::string export_path;        // full name
  std::uint64_t export_size = 0;  // bytes
  std::uint64_t started = 0;      // seconds since 1970, UTC
  std::uint64_t ended = 0;        // seconds since 1970, UTC
  std::uint64_t created = 0;      // appointments created by this run
  std::uint64_t before = 0;       // appointments already converted before (passed over)
  // The export's appointments, when the run counted them before posting (it does with a
  // ledger); 0 when it did not. Optional in the file: reports written before it have none.
  std::uint64_t appointments = 0;
  int exit_code = 0;              // the program's exit code
  std::string state;              // "done", "not-whole", "no-export", "stopped" or "failed"
  // The failure's message, empty when none; a second line gives the server's own reason
  // where it gave one.
  std::string message;

  friend bool operator==(const RunReport&, const RunReport&) = default;
};

inline constexpr std::string_view kDone = "done";
inline constexpr std::string_view kStopped = "stopped";
inline constexpr std::string_view kFailed = "failed";
// The run went through, but the export was not read whole (bytes after a Ctrl-Z, lines not of
// the export's shape, ...): what the converter read of it is in Solvane.
inline constexpr std::string_view kNotWhole = "not-whole";
// There is no export file of the name given yet: nothing to convert, and nothing was done.
inline constexpr std::string_view kNoExport = "no-export";

// What the file's "format" key holds, and the one version of it that this code writes and reads.
inline constexpr std::string_view kReportFormat = "agendra5-run-report";
inline constexpr int kReportVersion = 1;

// "2026-12-15T09:30:00Z".
std::string iso_utc(std::uint64_t seconds);

// The report as one JSON object, one key to a line, ending with a line end. The texts are
// written as UTF-8; control characters, quotes and backslashes are escaped, and every byte
// that is not part of valid UTF-8 becomes U+FFFD (written "\ufffd"). Beside each time in
// seconds stands the same time as ISO 8601 text ("started_utc", "ended_utc"), for people.
std::string to_json(const RunReport& report);

// A report read back; on failure, nothing and the reason.
struct ReadReport {
  std::optional<RunReport> report;
  std::string error;  // empty when read
};

// Reads what to_json() writes. Keys it does not know are passed over (the ISO times among
// them: the seconds count); a file that is not valid JSON, not a run report, of a newer
// version, or lacks a key or has one of the wrong type or twice, is refused with the reason,
// in this program's words, never the JSON library's.
ReadReport from_json(std::string_view bytes);

}  // namespace report
