#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kill_rounds.h"
#include "test_files.h"

namespace cli_test {

using test_support::read_file;
using test_support::windows_path;
using test_support::write_file;

// Where things are: Unix paths of the build, seen through Wine's drive Z:.
std::string cli_path();
std::string report_tool_path();  // a5report.exe
// A fresh, empty folder for one test, in the build tree.
std::string fresh_work_folder(const std::string& test_name);

// What one run of a5convert-cli.exe left: its exit code and its two output streams.
struct CliRun {
  DWORD exit_code = 0;
  std::string out;
  std::string err;
  bool ended = false;  // false when it did not end within the time allowed (and was ended)
};

struct CliStart {
  std::string program;  // a5convert-cli.exe when empty
  std::vector<std::string> arguments;
  std::string folder;            // working folder; the output files go there too
  std::string journal;           // the stand-in's journal, when given
  std::string standin_failures;  // A5_STANDIN_FAIL
  // A5CONVERT_LEDGER; by default "appointments.ledger" in the working folder, so that tests
  // never share the user's ledger.
  std::string ledger;
  std::string phase_log;         // A5CONVERT_PHASE_LOG, when given
  bool own_console = false;      // a console of its own, as a console window would give it
  // Run as this Windows user (what GetUserNameW gives it) instead of the rig's: the run is then
  // in a Wine process tree of its own (see CliProcess::start_as_user), and a process group of
  // its own whose id is its process id; a Ctrl+C for group 0 does not reach it under Wine.
  std::string user;
  DWORD time_allowed = 60000;    // ms; then it is ended and counts as not ended
  // Runs while the program does, with its process id; then the program is waited for.
  std::function<void(DWORD process_id)> meanwhile;
};

CliRun run_cli(const CliStart& start);

// A run of a5convert-cli.exe started and not yet waited for.
class CliProcess {
 public:
  explicit CliProcess(const CliStart& start);
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;
  bool started() const noexcept { return process_.hProcess != nullptr; }
  HANDLE handle() const noexcept { return process_.hProcess; }
  DWORD id() const noexcept { return process_.dwProcessId; }
  // Waits for the end (ending it after `time_allowed` ms) and reads what it wrote.
  CliRun finish(DWORD time_allowed);

 private:
  struct Outputs;
  void start_as_user(const CliStart& start, const std::string& command);
  std::string out_path_;
  std::string err_path_;
  std::unique_ptr<Outputs> outputs_;
  PROCESS_INFORMATION process_{};
};

// `a5convert-cli.exe --ledger LEDGER EXPORT` for the kill tests: `prepare` readies each run
// (the stand-in's journal and failures in `start`, or a local server's settings file).
class CliKillable : public test_support::KillableProgram {
 public:
  using Prepare = std::function<void(const test_support::KillRunFiles&, CliStart&)>;
  CliKillable(std::string folder, Prepare prepare)
      : folder_(std::move(folder)), prepare_(std::move(prepare)) {}
  HANDLE start(const test_support::KillRunFiles& files) override;
  bool finished() override;
  std::string end_run(bool killed, bool check_run) override;

 private:
  std::string folder_;
  Prepare prepare_;
  std::unique_ptr<CliProcess> process_;
};

// Attaches this process to the console of another, and asks for every Ctrl+C in it to be
// ignored here; detaches again when it goes.
class ConsoleOf {
 public:
  explicit ConsoleOf(DWORD process_id);
  ~ConsoleOf();
  ConsoleOf(const ConsoleOf&) = delete;
  ConsoleOf& operator=(const ConsoleOf&) = delete;
  bool attached() const noexcept { return attached_; }

 private:
  bool attached_ = false;
};

// The stand-in journal's lines, with the object serials removed ("Appointment#12" reads
// "Appointment#").
std::vector<std::string> journal_lines(const std::string& path, bool keep_serials = true);
std::vector<std::string> starting_with(const std::vector<std::string>& lines,
                                       const std::string& prefix);

// An export of `count` appointments with the subjects "Appointment 1" and on.
std::string numbered_export(int count);
// An export of `count` appointments with the subjects "<user> 1" and on.
std::string user_export(const std::string& user, int count);
// Starts every run at once, then waits for each.
std::vector<CliRun> run_at_once(const std::vector<CliStart>& starts, DWORD time_allowed = 60000);
// What a second run in the export's folder is told while another converts there.
std::string work_file_refusal(const std::string& folder);

}  // namespace cli_test
