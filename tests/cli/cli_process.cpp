#include "cli_process.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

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

// Counts the appointments a journal has made so far, reading only what was added.
class JournalWatch {
 public:
  explicit JournalWatch(std::string path) : path_(std::move(path)) {}
  int made() {
    const HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return made_;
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
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      if (pending_.starts_with("appointment ")) ++made_;
      pending_.erase(0, end + 1);
    }
    return made_;
  }

 private:
  std::string path_;
  std::uint64_t offset_ = 0;
  std::string pending_;
  int made_ = 0;
};

const std::regex kWholeSubject("^appointment .* subject=BSTR:\"(Appointment [0-9]+)\" .*");

std::string subject_number_removed(const std::string& line) {
  static const std::regex number("Appointment [0-9]+");
  return std::regex_replace(line, number, "Appointment N");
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
  for (int run = 0;; ++run) {
    CliStart start;
    start.arguments = {"--progress", plan.folder + "\\progress.txt", export_path};
    start.folder = plan.folder;
    // The run that goes to the end may be long on a busy machine, through a local server.
    start.time_allowed = 15 * 60000;
    // Runs may share a journal: each run's part is what it added.
    const std::string journal = plan.prepare(run, start);
    JournalWatch watch(journal);
    const int made_before = watch.made();
    const std::size_t lines_before = journal_lines(journal).size();
    bool killed = false;
    // One kill in four at a moment in time from the start (the start-up, the pre-pass, the
    // progress file being made) while many appointments are left; the others after a random
    // number of further appointments.
    const bool by_time = random() % 4 == 0 && plan.appointments - posted_before > 2 * gap;
    const int after = made_before + static_cast<int>(random() % gap) + 1;
    const DWORD delay = static_cast<DWORD>(random() % 600);
    const bool no_more_kills = outcome.kills >= plan.kills;
    start.meanwhile = [&](DWORD process_id) {
      if (no_more_kills) return;
      const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process_id);
      if (!process) return;
      const DWORD started = GetTickCount();
      while (WaitForSingleObject(process, 1) == WAIT_TIMEOUT) {
        const bool now = by_time ? GetTickCount() - started >= delay : watch.made() >= after;
        if (now) {
          killed = TerminateProcess(process, 99) != FALSE;
          break;
        }
      }
      WaitForSingleObject(process, 10000);
      CloseHandle(process);
    };
    CliRun result = run_cli(start);
    std::vector<std::string> made;
    std::vector<std::string> lines = journal_lines(journal, false);
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines_before));
    for (const std::string& line : starting_with(lines, "appointment ")) {
      std::smatch subject;
      if (!std::regex_match(line, subject, kWholeSubject) ||
          line.find("OnCalendar=BOOL:-1") == std::string::npos) {
        ++outcome.partial;
        continue;
      }
      if (first_whole.empty()) first_whole = subject_number_removed(line);
      if (subject_number_removed(line) != first_whole)
        outcome.whole_lines_differing.push_back(line);
      made.push_back(subject[1]);
    }
    posted_before += static_cast<int>(made.size());
    outcome.made.push_back(made);
    if (killed && result.exit_code == 99) {
      ++outcome.kills;
      continue;
    }
    outcome.last = result;
    break;
  }
  CliStart again;
  again.arguments = {"--progress", plan.folder + "\\progress.txt", export_path};
  again.folder = plan.folder;
  again.time_allowed = 15 * 60000;
  const std::string journal = plan.prepare(static_cast<int>(outcome.made.size()), again);
  const std::size_t appointments_before =
      starting_with(journal_lines(journal), "appointment ").size();
  outcome.again = run_cli(again);
  std::vector<std::string> made = starting_with(journal_lines(journal), "appointment ");
  made.erase(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(appointments_before));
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
