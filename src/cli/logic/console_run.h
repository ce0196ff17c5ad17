#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "command_line.h"
#include "file_system.h"
#include "groupware.h"
#include "ledger.h"
#include "run_host.h"
#include "run_report.h"
#include "terminal.h"

namespace cli {

// The program's exit codes.
enum ExitCode : int {
  kAllPosted = 0,
  kEndedAfterLogin = 1,  // a failure, or a stop asked for (Ctrl+C, close, log-off, shutdown)
  kBadCommandLine = 2,   // also an export or ledger that cannot be opened or is refused
  kNoSolvane = 3,        // the session cannot be created or the login fails
  kNotWhole = 4,         // as kAllPosted, of an export that was not read whole (its warnings)
};

// What the console run needs of the world besides the server and the files.
struct ConsoleWorld {
  Terminal& terminal;
  // Whether the user asked the run to stop (Ctrl+C).
  std::function<bool()> stop_requested;
  // The full name of the export file named on the command line; nothing when none can be
  // made (too long, or a name the system refuses). The run never goes on with a relative
  // name: the intermediate file goes into the export's folder, and a bare name has none.
  std::function<std::optional<std::string>(const std::string& name)> full_name;
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
  // UTF-8 text (the run's warnings) in the terminal's code page; as it is by default.
  std::function<std::string(const std::string&)> from_utf8 = [](const std::string& text) {
    return text;
  };
  // What asked for the stop, for "Stopped by ...": Ctrl+C when not given.
  std::function<std::string()> stop_reason = {};
  // The ledger named by the environment (A5CONVERT_LEDGER); --ledger wins, and without
  // either the user's own is kept.
  std::string ledger_variable = {};
  // The time that the ledger gives each appointment, and the report's times: seconds since
  // 1970 (UTC).
  std::function<std::uint64_t()> wall_clock = conversion::wall_clock_seconds;
  // Told when the run enters a phase.
  std::function<void(conversion::RunPhase)> entering = {};
  // Writes the run's report (names and texts in the system's code page) into the folder of
  // --report; returns the warning to show when it could not, else empty. Without it,
  // --report is refused.
  std::function<std::string(const std::string& folder, const report::RunReport& report)>
      publish_report = {};
  // The export's size in bytes, for the report; 0 when it cannot be had.
  std::function<std::uint64_t(const std::string& path)> file_size = {};
};

// One conversion of options.export_file, as the window's Convert command runs it, with the
// console as the run's host: progress, errors and the summary go to the terminal. Returns
// the exit code. The server's references are released before it returns. An export file
// without a full name is an error of the command line, and nothing is read or written.
int convert(const Options& options, conversion::Groupware& server, conversion::FileSystem& files,
            const ConsoleWorld& world);

}  // namespace cli
