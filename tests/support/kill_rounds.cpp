#include "kill_rounds.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <vector>

#include "journal_appointments.h"
#include "test_files.h"

namespace test_support {
namespace {

// The exit code a kill gives: a run that ended with any other did so by itself.
constexpr UINT kKillCode = 0xDEAD;
constexpr ULONGLONG kRunTimeLimitMs = 10 * 60000;

// The ledger's entries: its whole lines after the head line.
int ledger_entries(const std::string& path) {
  const std::string bytes = read_file(path);
  const auto lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
  return std::max(0, lines - 1);
}

JournalAppointments journal_of(const std::string& path) {
  JournalAppointments journal;
  journal.take_all(read_file(path));
  return journal;
}

// The appointments made whole so far, reading only what was added to the journal.
class WholeCount {
 public:
  explicit WholeCount(std::string path) : path_(std::move(path)) {}
  int whole() {
    const HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return journal_.whole();
    LARGE_INTEGER at{};
    at.QuadPart = offset_;
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    char buffer[16384];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
      pending_.append(buffer, read);
      offset_ += read;
    }
    CloseHandle(file);
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      journal_.take(std::string_view(pending_).substr(0, end));
      pending_.erase(0, end + 1);
    }
    return journal_.whole();
  }

 private:
  std::string path_;
  LONGLONG offset_ = 0;
  std::string pending_;
  JournalAppointments journal_;
};

// A whole appointment's calls with object serials and its number taken out: every whole
// one must read the same.
std::string calls_pattern(const JournalAppointment& appointment) {
  static const std::regex serial("#[0-9]+");
  static const std::regex number("Appointment [0-9]+");
  std::string pattern;
  for (const std::string& call : appointment.calls) {
    pattern += std::regex_replace(std::regex_replace(call, serial, "#"), number, "Appointment N");
    pattern += "\n";
  }
  return pattern;
}

class Rounds {
 public:
  Rounds(const KillPlan& plan, KillableProgram& program)
      : plan_(plan), program_(program), random_(plan.seed) {}

  KillOutcome run() {
    const ULONGLONG started = GetTickCount64();
    export_path_ = plan_.folder + "\\export.txt";
    write_file(export_path_, kill_export(plan_.appointments, plan_.filler_lines));
    // Rounds until enough kills have landed and each phase has some; a bound, in case a
    // phase cannot be hit at all (the test then fails on it).
    const int most_rounds = 2 * (plan_.kills / std::max(1, plan_.kills_per_round - 1)) + 4;
    for (int round = 0; round < most_rounds && outcome_.faults.empty(); ++round) {
      if (outcome_.kills >= plan_.kills && every_phase_hit()) break;
      one_round(round);
    }
    outcome_.milliseconds = static_cast<DWORD>(GetTickCount64() - started);
    if (outcome_.kills < plan_.kills) {
      fault() << "only " << outcome_.kills << " kills of " << plan_.kills << "\n";
    }
    for (int phase = 0; phase < kPhasesSeen; ++phase) {
      if (outcome_.kills_in[phase] == 0) {
        fault() << "no kill in the phase " << phase_seen_name(RunPhaseSeen(phase)) << "\n";
      }
    }
    outcome_.faults = faults_.str();
    return outcome_;
  }

 private:
  std::ostringstream& fault() { return faults_; }

  bool every_phase_hit() const {
    return std::all_of(outcome_.kills_in.begin(), outcome_.kills_in.end(),
                       [](int kills) { return kills > 0; });
  }

  // The phase to aim the next kill at: of those before the end, the one with the fewest
  // kills so far (ties drawn); the end phase only for the round's last kill, as a run killed
  // there has converted everything.
  RunPhaseSeen next_target(int round_kills) {
    if (round_kills + 1 >= plan_.kills_per_round) return RunPhaseSeen::end;
    const int fewest = *std::min_element(outcome_.kills_in.begin(), outcome_.kills_in.begin() + 4);
    std::vector<int> least;
    for (int phase = 0; phase < 4; ++phase) {
      if (outcome_.kills_in[phase] == fewest) least.push_back(phase);
    }
    return RunPhaseSeen(least[random_() % least.size()]);
  }

  DWORD random_delay(RunPhaseSeen phase) {
    return static_cast<DWORD>(random_() % (plan_.delay_ms[static_cast<int>(phase)] + 1));
  }

  void one_round(int round) {
    const std::string name = std::to_string(round);
    KillRunFiles files{export_path_, plan_.folder + "\\journal-" + name + ".txt",
                       plan_.folder + "\\round-" + name + ".ledger", {}};
    int round_kills = 0;
    int round_gaps = 0;
    for (int run = 0;; ++run) {
      files.phase_log = plan_.folder + "\\phases-" + name + "-" + std::to_string(run) + ".txt";
      DeleteFileA(files.phase_log.c_str());
      const bool kill = round_kills < plan_.kills_per_round;
      const RunPhaseSeen target = next_target(round_kills);
      const Seen seen = attempt(files, kill, target);
      if (!faults_.str().empty()) break;
      if (seen.killed) {
        ++round_kills;
        if (seen.gap) ++round_gaps;
        continue;
      }
      // Done by itself: once more, which must find everything converted before.
      files.phase_log += ".check";
      const JournalAppointments before = journal_of(files.journal);
      const int entries = ledger_entries(files.ledger);
      attempt(files, false, target, true);
      const JournalAppointments after = journal_of(files.journal);
      if (after.appointments().size() != before.appointments().size() ||
          ledger_entries(files.ledger) != entries) {
        fault() << "round " << round << ": the run after the conversion posted "
                << after.appointments().size() - before.appointments().size() << "\n";
      }
      break;
    }
    check_round(round, files, round_kills, round_gaps);
    outcome_.faults = faults_.str();
  }

  struct Seen {
    bool killed = false;
    bool gap = false;
  };

  // One run, killed at a random moment of `target` when `kill`; checks the journal and
  // the ledger after it.
  Seen attempt(const KillRunFiles& files, bool kill, RunPhaseSeen target, bool check_run = false) {
    const JournalAppointments journal_before = journal_of(files.journal);
    const int entries_before = ledger_entries(files.ledger);
    WholeCount watch(files.journal);
    const int whole_at_start = watch.whole();
    if (kill) ++outcome_.attempts;
    const HANDLE process = program_.start(files);
    const ULONGLONG started = GetTickCount64();
    bool terminated = false;
    RunPhaseSeen landed = RunPhaseSeen::start_up;
    const auto terminate = [&] {
      landed = last_phase(files.phase_log);
      terminated = TerminateProcess(process, kKillCode) != FALSE;
    };
    if (kill && target == RunPhaseSeen::start_up) {
      const DWORD wait = random_delay(target);
      if (WaitForSingleObject(process, wait) == WAIT_TIMEOUT && !program_.finished()) terminate();
    } else {
      program_.go();
      // Posting: after a random number of further appointments (up to a third of them),
      // then a random short time.
      const int whole_needed =
          whole_at_start + static_cast<int>(random_() % (plan_.appointments / 3 + 1));
      const DWORD delay = random_delay(target);
      ULONGLONG kill_at = 0;
      while (WaitForSingleObject(process, 1) == WAIT_TIMEOUT && !program_.finished()) {
        const ULONGLONG now = GetTickCount64();
        if (now - started > kRunTimeLimitMs) {
          fault() << "a run did not end within " << kRunTimeLimitMs / 60000 << " minutes\n";
          TerminateProcess(process, 1);
          break;
        }
        if (!kill) continue;
        if (kill_at == 0 && last_phase(files.phase_log) >= target &&
            (target != RunPhaseSeen::posting || watch.whole() >= whole_needed)) {
          kill_at = now + delay;
        }
        if (kill_at != 0 && now >= kill_at) {
          terminate();
          break;
        }
      }
    }
    WaitForSingleObject(process, 30000);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    Seen seen;
    seen.killed = terminated && code == kKillCode;
    const std::string ended = program_.end_run(seen.killed, check_run);
    if (!ended.empty()) fault() << ended << "\n";

    // The ledger holds what the journal shows made whole, or one less when the kill came
    // between an appointment's last call and its entry.
    const JournalAppointments journal = journal_of(files.journal);
    const int made = journal.whole() - journal_before.whole();
    const int recorded = ledger_entries(files.ledger) - entries_before;
    const int begun_in_part = journal.in_part() - journal_before.in_part();
    const bool last_is_whole =
        !journal.appointments().empty() && journal.appointments().back().whole;
    if (seen.killed) {
      ++outcome_.kills;
      ++outcome_.kills_in[static_cast<int>(landed)];
      seen.gap = recorded + 1 == made && landed == RunPhaseSeen::posting && last_is_whole;
      if (seen.gap) ++outcome_.gaps;
      if (recorded != made && !seen.gap) {
        fault() << "kill " << outcome_.kills << " (" << phase_seen_name(landed)
                << "): the ledger gained " << recorded << " entries where " << made
                << " appointments were made whole\n";
      }
      if (begun_in_part > 1) {
        fault() << "kill " << outcome_.kills << " left " << begun_in_part << " in part\n";
      }
    } else if (recorded != made || begun_in_part != 0) {
      fault() << "a run that was not killed made " << made << " appointments whole ("
              << begun_in_part << " more in part) and gained " << recorded << " entries\n";
    }
    return seen;
  }

  // Each appointment of the export whole at least once, every whole one alike, a duplicate
  // only for a kill between a posting's end and its entry, at most one in part per kill.
  void check_round(int round, const KillRunFiles& files, int kills, int gaps) {
    if (!faults_.str().empty()) return;  // a round cut short by a fault is not complete
    const JournalAppointments journal = journal_of(files.journal);
    std::map<std::string, int> copies;
    std::string first_pattern;
    for (const JournalAppointment& appointment : journal.appointments()) {
      if (!appointment.whole) continue;
      ++copies[appointment.subject];
      const std::string pattern = calls_pattern(appointment);
      if (first_pattern.empty()) first_pattern = pattern;
      if (pattern != first_pattern) {
        fault() << "round " << round << ": " << appointment.object << " (" << appointment.subject
                << ") was made unlike the first:\n"
                << pattern;
      }
    }
    int duplicates = 0;
    for (int n = 1; n <= plan_.appointments; ++n) {
      const auto found = copies.find("Appointment " + std::to_string(n));
      if (found == copies.end()) {
        fault() << "round " << round << ": Appointment " << n << " never made whole\n";
        continue;
      }
      duplicates += found->second - 1;
      copies.erase(found);
    }
    for (const auto& [subject, count] : copies) {
      fault() << "round " << round << ": " << count << " of \"" << subject
              << "\", which is not in the export\n";
    }
    if (duplicates > gaps) {
      fault() << "round " << round << ": " << duplicates << " duplicates, " << gaps
              << " kills between a posting and its entry\n";
    }
    if (journal.in_part() > kills) {
      fault() << "round " << round << ": " << journal.in_part() << " in part after " << kills
              << " kills\n";
    }
    outcome_.duplicates += duplicates;
    outcome_.in_part += journal.in_part();
  }

  const KillPlan& plan_;
  KillableProgram& program_;
  std::mt19937 random_;
  std::string export_path_;
  KillOutcome outcome_;
  std::ostringstream faults_;
};

}  // namespace

const char* phase_seen_name(RunPhaseSeen phase) {
  switch (phase) {
    case RunPhaseSeen::start_up:
      return "start-up";
    case RunPhaseSeen::ledger:
      return "ledger";
    case RunPhaseSeen::prepass:
      return "prepass";
    case RunPhaseSeen::posting:
      return "posting";
    case RunPhaseSeen::end:
      return "end";
  }
  return "?";
}

RunPhaseSeen last_phase(const std::string& phase_log) {
  std::string bytes = read_file(phase_log);
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  const std::string last = bytes.substr(bytes.find_last_of('\n') + 1);
  for (int phase = 1; phase < kPhasesSeen; ++phase) {
    if (last == phase_seen_name(RunPhaseSeen(phase))) return RunPhaseSeen(phase);
  }
  return RunPhaseSeen::start_up;
}

std::string kill_export(int appointments, int filler_lines) {
  std::string bytes =
      "\"Private\",\"Category\",\"Start\",\"End\",\"Text\",\"Notes\",\"Owner\",\"Alarm\"\r\n";
  // Before the appointments: a posting killed after some appointments has always left some.
  // Blank lines, which the export's check takes as they are: a run that went through is whole.
  for (int i = 0; i < filler_lines; ++i) bytes += "\r\n";
  for (int i = 1; i <= appointments; ++i) {
    bytes += "0,\"alpha\",\"2001-06-04 14:00\",\"2001-06-04 15:30\",\"Appointment " +
             std::to_string(i) + "\",\"beta\",\"gamma\",0\r\n";
  }
  return bytes;
}

KillOutcome kill_rounds(const KillPlan& plan, KillableProgram& program) {
  return Rounds(plan, program).run();
}

std::string kill_figures(const KillOutcome& outcome) {
  std::ostringstream figures;
  figures << outcome.kills << " kills of " << outcome.attempts << " attempts (";
  for (int phase = 0; phase < kPhasesSeen; ++phase) {
    figures << (phase ? ", " : "") << phase_seen_name(RunPhaseSeen(phase)) << " "
            << outcome.kills_in[phase];
  }
  figures << "), " << outcome.duplicates << " duplicates, " << outcome.gaps
          << " kills between a posting and its entry, " << outcome.in_part << " in part, "
          << outcome.milliseconds / 1000 << " s";
  return figures.str();
}

int kill_setting(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : otherwise;
}

}  // namespace test_support
