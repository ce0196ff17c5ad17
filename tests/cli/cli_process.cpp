#include "cli_process.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string_view>

#include "journal_appointments.h"

namespace cli_test {
namespace {

// A handle that the program started inherits.
struct InheritedFile {
  explicit InheritedFile(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~InheritedFile() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  InheritedFile(const InheritedFile&) = delete;
  InheritedFile& operator=(const InheritedFile&) = delete;
  HANDLE handle;
};

std::string quoted_argument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

void set_variable(const char* name, const std::string& value) {
  SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

}  // namespace

std::string cli_path() { return windows_path(A5_CLI_EXE); }

std::string fresh_work_folder(const std::string& test_name) {
  return test_support::fresh_work_folder(A5_CLI_TEST_WORK, test_name);
}

CliRun run_cli(const CliStart& start) {
  const std::string out_path = start.folder + "\\stdout.txt";
  const std::string err_path = start.folder + "\\stderr.txt";
  CliRun result;
  {
    const InheritedFile out(out_path);
    const InheritedFile err(err_path);
    std::string command = quoted_argument(cli_path());
    for (const std::string& argument : start.arguments) command += " " + quoted_argument(argument);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out.handle;
    startup.hStdError = err.handle;
    set_variable("A5_STANDIN_JOURNAL", start.journal);
    set_variable("A5_STANDIN_FAIL", start.standin_failures);
    set_variable("A5CONVERT_LEDGER",
                 start.ledger.empty() ? start.folder + "\\appointments.ledger" : start.ledger);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        start.own_console ? CREATE_NEW_CONSOLE : 0, nullptr,
                                        start.folder.c_str(), &startup, &process);
    set_variable("A5_STANDIN_JOURNAL", {});
    set_variable("A5_STANDIN_FAIL", {});
    set_variable("A5CONVERT_LEDGER", {});
    if (!started) return result;
    if (start.meanwhile) start.meanwhile(process.dwProcessId);
    result.ended = WaitForSingleObject(process.hProcess, start.time_allowed) == WAIT_OBJECT_0;
    if (!result.ended) TerminateProcess(process.hProcess, 99);
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

ConsoleOf::ConsoleOf(DWORD process_id) {
  FreeConsole();
  // The console is there once the program runs; give it a moment on a busy machine.
  for (int attempt = 0; attempt < 500 && !attached_; ++attempt) {
    attached_ = AttachConsole(process_id);
    if (!attached_) Sleep(10);
  }
  SetConsoleCtrlHandler(nullptr, TRUE);
}

ConsoleOf::~ConsoleOf() {
  if (attached_) FreeConsole();
  SetConsoleCtrlHandler(nullptr, FALSE);
}

std::vector<std::string> journal_lines(const std::string& path, bool keep_serials) {
  static const std::regex serial("#[0-9]+");
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) {
    lines.push_back(keep_serials ? line : std::regex_replace(line, serial, "#"));
  }
  return lines;
}

std::vector<std::string> starting_with(const std::vector<std::string>& lines,
                                       const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

}  // namespace cli_test

namespace cli_test {
namespace {

// Follows the appointments of a journal as it grows, reading only what was added; the
// stand-in writes each call's line as the call returns.
class JournalWatch {
 public:
  explicit JournalWatch(std::string path) : path_(std::move(path)) {}
  // The appointments made whole so far.
  int made() {
    read_on();
    return appointments_.whole();
  }
  // The calls made so far on the last appointment begun, while it is not whole; 0 once it is.
  int calls_in_part() {
    read_on();
    const auto& begun = appointments_.appointments();
    if (begun.empty() || begun.back().whole) return 0;
    return static_cast<int>(begun.back().calls.size());
  }

 private:
  void read_on() {
    const HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset_);
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    std::array<char, 64 * 1024> buffer{};
    DWORD read = 0;
    while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) &&
           read > 0) {
      pending_.append(buffer.data(), read);
      offset_ += read;
    }
    CloseHandle(file);
    // Whole lines only: the last may still be being written.
    const std::size_t end = pending_.rfind('\n');
    if (end == std::string::npos) return;
    appointments_.take_all(std::string_view(pending_).substr(0, end + 1));
    pending_.erase(0, end + 1);
  }

  std::string path_;
  std::uint64_t offset_ = 0;
  std::string pending_;
  test_support::JournalAppointments appointments_;
};

const std::regex kNumberedSubject("Appointment [0-9]+");

// An appointment's calls as one text, object serials and its subject's number removed: every
// whole one of a numbered export reads the same.
std::string calls_without_numbers(const test_support::JournalAppointment& appointment) {
  static const std::regex serial("#[0-9]+");
  std::string text;
  for (const std::string& call : appointment.calls) {
    text += std::regex_replace(std::regex_replace(call, serial, "#"), kNumberedSubject,
                               "Appointment N") +
            "\n";
  }
  return text;
}

// The appointments of a journal's lines `first` to `end` (not included).
test_support::JournalAppointments appointments_from(const std::string& journal, std::size_t first,
                                                    std::size_t end) {
  const std::vector<std::string> lines = journal_lines(journal);
  test_support::JournalAppointments appointments;
  for (std::size_t i = first; i < std::min(end, lines.size()); ++i) appointments.take(lines[i]);
  return appointments;
}

}  // namespace

std::string numbered_export(int count) {
  std::string bytes =
      "\"Private\",\"Category\",\"Start\",\"End\",\"Text\",\"Notes\",\"Owner\",\"Alarm\"\r\n";
  for (int i = 1; i <= count; ++i) {
    bytes += "0,\"alpha\",\"2001-06-04 14:00\",\"2001-06-04 15:30\",\"Appointment " +
             std::to_string(i) + "\",\"beta\",\"gamma\",0\r\n";
  }
  return bytes;
}

KillOutcome kill_and_resume(const KillPlan& plan) {
  const std::string export_path = plan.folder + "\\export.txt";
  write_file(export_path, numbered_export(plan.appointments));
  std::mt19937 random(plan.seed);
  // The kills are spread over the appointments so that there are at least as many as asked.
  const int gap = std::max(1, 2 * plan.appointments / (plan.kills + plan.kills / 4 + 1));
  KillOutcome outcome;
  std::string first_whole;
  int posted_before = 0;
  // What a run added to its journal, from `first` to `end`, told appointment by appointment.
  const auto take_run = [&](int run, bool killed, const std::string& journal, std::size_t first,
                            std::size_t end) {
    const test_support::JournalAppointments appointments = appointments_from(journal, first, end);
    const std::vector<test_support::JournalAppointment>& begun = appointments.appointments();
    std::vector<std::string> made;
    for (std::size_t i = 0; i < begun.size(); ++i) {
      const test_support::JournalAppointment& appointment = begun[i];
      if (!appointment.whole) {
        ++outcome.partial;
        // Only a kill leaves an appointment in part, and only the last one begun.
        if (!killed || i + 1 != begun.size()) {
          outcome.partial_unexplained.push_back("run " + std::to_string(run) + ": " +
                                                appointment.object + " \"" + appointment.subject +
                                                "\"");
        }
        continue;
      }
      const std::string calls = calls_without_numbers(appointment);
      if (first_whole.empty()) first_whole = calls;
      if (!std::regex_match(appointment.subject, kNumberedSubject) || calls != first_whole) {
        outcome.whole_lines_differing.push_back(appointment.calls.back());
      }
      made.push_back(appointment.subject);
    }
    posted_before += static_cast<int>(made.size());
    outcome.made.push_back(made);
  };
  // A killed run is told once the next run is prepared: a server that the kill left in the
  // middle of a call may journal that call after the client is gone, until it is stopped.
  struct KilledRun {
    int run = 0;
    std::string journal;
    std::size_t first = 0;
  };
  std::optional<KilledRun> killed_before;
  for (int run = 0;; ++run) {
    CliStart start;
    start.arguments = {"--progress", plan.folder + "\\progress.txt", export_path};
    start.folder = plan.folder;
    // The run that goes to the end may be long on a busy machine, through a local server.
    start.time_allowed = 15 * 60000;
    // Runs may share a journal: each run's part is what it added.
    const std::string journal = plan.prepare(run, start);
    if (killed_before) {
      take_run(killed_before->run, true, killed_before->journal, killed_before->first,
               journal_lines(killed_before->journal).size());
    }
    JournalWatch watch(journal);
    const int made_before = watch.made();
    const std::size_t lines_before = journal_lines(journal).size();
    bool killed = false;
    // One kill in four at a moment in time from the start (the start-up, the pre-pass, the
    // progress file being made) while many appointments are left; the others after a random
    // number of further appointments, a third of those once the next one has had a few of its
    // calls (its Add and some puts), so that it is left in part.
    const bool by_time = random() % 4 == 0 && plan.appointments - posted_before > 2 * gap;
    // Room for the kills still due, each landing a few appointments late on a busy machine.
    const int kills_due = std::max(1, plan.kills - outcome.kills);
    const int span = std::clamp((plan.appointments - posted_before) / (2 * kills_due), 1, gap);
    const int after = made_before + static_cast<int>(random() % static_cast<unsigned>(span)) + 1;
    const int calls_into_next = random() % 3 == 0 ? static_cast<int>(random() % 4) + 1 : 0;
    const DWORD delay = static_cast<DWORD>(random() % 600);
    const bool no_more_kills = outcome.kills >= plan.kills;
    start.meanwhile = [&](DWORD process_id) {
      if (no_more_kills) return;
      const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process_id);
      if (!process) return;
      const DWORD started = GetTickCount();
      while (WaitForSingleObject(process, 1) == WAIT_TIMEOUT) {
        // A moment inside an appointment that passes too quickly to be seen gives way to the
        // end of the next appointment.
        const int made = by_time ? 0 : watch.made();
        const bool now =
            by_time ? GetTickCount() - started >= delay
                    : made > after || (made == after && (calls_into_next == 0 ||
                                                         watch.calls_in_part() >= calls_into_next));
        if (now) {
          killed = TerminateProcess(process, 99) != FALSE;
          break;
        }
      }
      WaitForSingleObject(process, 10000);
      CloseHandle(process);
    };
    CliRun result = run_cli(start);
    if (killed && result.exit_code == 99) {
      ++outcome.kills;
      killed_before = KilledRun{run, journal, lines_before};
      continue;
    }
    take_run(run, false, journal, lines_before, journal_lines(journal).size());
    outcome.last = result;
    break;
  }
  CliStart again;
  again.arguments = {"--progress", plan.folder + "\\progress.txt", export_path};
  again.folder = plan.folder;
  again.time_allowed = 15 * 60000;
  const std::string journal = plan.prepare(static_cast<int>(outcome.made.size()), again);
  const std::size_t lines_before = journal_lines(journal).size();
  outcome.again = run_cli(again);
  // Every appointment it began, whole or not: it should begin none.
  std::vector<std::string> made;
  const std::size_t end = journal_lines(journal).size();
  const test_support::JournalAppointments appointments =
      appointments_from(journal, lines_before, end);
  for (const auto& begun : appointments.appointments()) {
    made.push_back(begun.object + " \"" + begun.subject + "\"");
  }
  outcome.made.push_back(made);
  return outcome;
}

std::string kill_outcome_faults(const KillPlan& plan, const KillOutcome& outcome) {
  std::ostringstream faults;
  if (outcome.kills < plan.kills) faults << "only " << outcome.kills << " kills\n";
  if (!outcome.last.ended || outcome.last.exit_code != 0) {
    faults << "the last run ended with " << outcome.last.exit_code << ": " << outcome.last.err
           << "\n";
  }
  if (outcome.again.exit_code != 0 ||
      outcome.again.out.find("were converted before") == std::string::npos ||
      !outcome.made.back().empty()) {
    faults << "the command after the last run: " << outcome.again.exit_code << " "
           << outcome.again.out << outcome.again.err << "\n";
  }
  for (const std::string& line : outcome.whole_lines_differing) {
    faults << "an appointment unlike the others: " << line << "\n";
  }
  if (outcome.partial > outcome.kills) faults << outcome.partial << " appointments in part\n";
  for (const std::string& left : outcome.partial_unexplained) {
    faults << "an appointment in part that no kill explains: " << left << "\n";
  }
  // Each run goes on at the appointment after the last one recorded: the one after the last
  // that the run before made, or that one again when the kill came before its record.
  int next = 1;
  int duplicates = 0;
  for (std::size_t run = 0; run + 1 < outcome.made.size(); ++run) {
    const std::vector<std::string>& made = outcome.made[run];
    for (std::size_t i = 0; i < made.size(); ++i) {
      const std::string expected = "Appointment " + std::to_string(next);
      if (i == 0 && made[i] == "Appointment " + std::to_string(next - 1)) {
        ++duplicates;  // the one in flight at the kill before
        continue;
      }
      if (made[i] != expected) {
        faults << "run " << run << " made " << made[i] << " where " << expected << " was due\n";
        return faults.str();
      }
      ++next;
    }
  }
  if (next != plan.appointments + 1) faults << "only " << next - 1 << " appointments made\n";
  if (duplicates > outcome.kills) faults << duplicates << " duplicates\n";
  return faults.str();
}

}  // namespace cli_test
