#pragma once

#include <windows.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "test_files.h"

namespace cli_test {

using test_support::read_file;
using test_support::windows_path;
using test_support::write_file;

// Where things are: Unix paths of the build, seen through Wine's drive Z:.
std::string cli_path();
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
  std::vector<std::string> arguments;
  std::string folder;            // working folder; the output files go there too
  std::string journal;           // the stand-in's journal, when given
  std::string standin_failures;  // A5_STANDIN_FAIL
  // A5CONVERT_LEDGER; by default "appointments.ledger" in the working folder, so that tests
  // never share the user's ledger.
  std::string ledger;
  bool own_console = false;      // a console of its own, as a console window would give it
  DWORD time_allowed = 60000;    // ms; then it is ended and counts as not ended
  // Runs while the program does, with its process id; then the program is waited for.
  std::function<void(DWORD process_id)> meanwhile;
};

CliRun run_cli(const CliStart& start);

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

// The same command with --progress, killed without warning (TerminateProcess) at seeded
// random moments and run again each time until a run ends by itself; then once more.
struct KillPlan {
  std::string folder;  // the export, the progress file and the runs' output are here
  int appointments = 0;
  int kills = 0;  // at least this many runs are killed
  unsigned seed = 1;
  // Readies run `run` (from 0) and returns the file where its appointments are journaled;
  // `start` is the run's start, for its journal or failure switches.
  std::function<std::string(int run, CliStart& start)> prepare;
};
struct KillOutcome {
  int kills = 0;  // runs killed while they ran
  // The subjects of the appointments each run made whole, in their order, told by their calls
  // (test_support::JournalAppointments): whole once the OnCalendar put is journaled, even when
  // the kill came before the appointment was released. For the command after the last run:
  // every appointment it began.
  std::vector<std::vector<std::string>> made;
  int partial = 0;  // appointments left in part: their Add journaled, their OnCalendar not
  std::vector<std::string> partial_unexplained;    // in part, but not the last of a killed run
  std::vector<std::string> whole_lines_differing;  // whole ones unlike the first, numbers aside
  CliRun last;                                     // the run that ended by itself
  CliRun again;                                    // the same command after it
};
KillOutcome kill_and_resume(const KillPlan& plan);
// What is wrong with the outcome for the plan; empty when every appointment arrived whole,
// each duplicate is one in flight at a kill, an appointment is left in part only as the last
// of a killed run, and the last command said "already converted".
std::string kill_outcome_faults(const KillPlan& plan, const KillOutcome& outcome);

}  // namespace cli_test
