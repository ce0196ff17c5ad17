#pragma once

// Kills a program without warning (TerminateProcess) at seeded random moments of each phase
// of its run, and starts the same conversion again until it is done, checking the stand-in's
// journal and the ledger after each kill. Both programs (the command-line converter, the
// window) and both stand-ins (in process, local server) share it: each test gives a
// KillableProgram that starts one run.
#include <windows.h>

#include <array>
#include <string>

namespace test_support {

// The phases of a run as A5CONVERT_PHASE_LOG shows them; before its first line a run is
// starting up.
enum class RunPhaseSeen { start_up, ledger, prepass, posting, end };
inline constexpr int kPhasesSeen = 5;
const char* phase_seen_name(RunPhaseSeen phase);
// The last line of a phase log; start_up when there is none (or no file).
RunPhaseSeen last_phase(const std::string& phase_log);

// The files of one run: the journal is the round's (runs of a round append to it).
struct KillRunFiles {
  std::string export_path;
  std::string journal;
  std::string ledger;
  std::string phase_log;  // fresh for each run
};

class KillableProgram {
 public:
  virtual ~KillableProgram() = default;
  // Starts one run and returns once its process runs, with its handle (the program's own,
  // valid until end_run).
  virtual HANDLE start(const KillRunFiles& files) = 0;
  // Sets the conversion going (the window: its file name and Convert); called only when the
  // run is not to be killed in its start-up before.
  virtual void go() {}
  // Whether the run has done its conversion by itself (its process may still run).
  virtual bool finished() = 0;
  // Lets the run go, after a kill or once it has finished. For a run that was not killed,
  // what is wrong with how it ended ("" when right); `check_run` is the run after the
  // conversion was done, which must say that all were converted before and post nothing.
  virtual std::string end_run(bool killed, bool check_run) = 0;
};

struct KillPlan {
  std::string folder;    // the rounds' exports, journals, ledgers and phase logs
  int appointments = 0;  // in each round's export
  int kills = 0;         // at least this many, over the rounds
  int kills_per_round = 6;
  unsigned seed = 1;
  // Lines of at most 20 characters before the appointments: passed over by the converter,
  // they lengthen the pre-pass and the scan of the ledger's question.
  int filler_lines = 0;
  // The most a kill waits after its phase shows, per phase (ms); start-up: after start().
  std::array<DWORD, kPhasesSeen> delay_ms{40, 200, 15, 5, 30};
};

struct KillOutcome {
  int kills = 0;
  std::array<int, kPhasesSeen> kills_in{};  // by the phase the log showed at the kill
  int attempts = 0;                         // runs started to be killed
  int duplicates = 0;                       // whole copies beyond the first
  int gaps = 0;          // kills after an appointment's last call and before its entry
  int in_part = 0;       // appointments begun and never made whole
  DWORD milliseconds = 0;
  std::string faults;    // empty when every check held
};

// The export of one round: a header line, `filler_lines` short lines, then `appointments`
// with the subjects "Appointment 1" and on.
std::string kill_export(int appointments, int filler_lines);

KillOutcome kill_rounds(const KillPlan& plan, KillableProgram& program);
// "start-up 7, ledger 6, ..." and the other figures, one line.
std::string kill_figures(const KillOutcome& outcome);

// A number from the environment (A5_KILL_*), or `otherwise`.
int kill_setting(const char* name, int otherwise);

}  // namespace test_support
