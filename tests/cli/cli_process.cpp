/*
 * Runs the converter as a separate process for the tests and collects its exit code and what it
 * wrote to its two output files. A CliStart becomes a command line plus environment variables,
 * which are set in this process just long enough for the new one to inherit them; starts must
 * therefore not overlap on several threads. CliProcess then owns the process until finish() or its
 * destructor ends it, and run_cli, run_at_once and CliKillable are built on it. The rest makes
 * exports, reads journals and shares another process's console.
 */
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
  // CREATE_ALWAYS empties what an earlier run left. Sharing for writing lets as_user.exe open the
  // same file by name while this handle is still open.
  explicit InheritedFile(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~InheritedFile() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  // A copy would close the same handle a second time.
  InheritedFile(const InheritedFile&) = delete;
  InheritedFile& operator=(const InheritedFile&) = delete;
  HANDLE handle;
};

// An empty argument becomes "" so that it still counts as an argument; say "hi" becomes "say
// \"hi\"".
std::string quoted_argument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// An empty value removes the variable, so a setting that a test leaves out is unset for the
// program, not set to nothing.
void set_variable(const char* name, const std::string& value) {
  SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

// An unset variable reads as empty, which set_variable turns back into unset. When the buffer is
// too small the call returns the size needed, which the comparison rejects.
std::string variable(const char* name) {
  std::vector<char> value(32768);
  const DWORD length =
      GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
  return length < value.size() ? std::string(value.data(), length) : std::string();
}

}  // namespace

std::string cli_path() { return windows_path(A5_CLI_EXE); }
std::string report_tool_path() { return windows_path(A5_REPORT_EXE); }

std::string fresh_work_folder(const std::string& test_name) {
  return test_support::fresh_work_folder(A5_CLI_TEST_WORK, test_name);
}

struct CliProcess::Outputs {
  Outputs(const std::string& out_path, const std::string& err_path)
      : out(out_path), err(err_path) {}
  InheritedFile out;
  InheritedFile err;
};

// The paths must be initialized before outputs_, which opens the files by them; this follows the
// order of the members in the class. The folder has to exist already.
CliProcess::CliProcess(const CliStart& start)
    : out_path_(start.folder + "\\stdout.txt"), err_path_(start.folder + "\\stderr.txt"),
      outputs_(std::make_unique<Outputs>(out_path_, err_path_)) {
  std::string command = quoted_argument(start.program.empty() ? cli_path() : start.program);
  for (const std::string& argument : start.arguments) command += " " + quoted_argument(argument);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outputs_->out.handle;
  startup.hStdError = outputs_->err.handle;
  // CreateProcessA gets no environment block below, so the program receives a copy of this
  // process's variables as they are at that moment.
  set_variable("A5_STANDIN_JOURNAL", start.journal);
  set_variable("A5_STANDIN_FAIL", start.standin_failures);
  set_variable("A5CONVERT_LEDGER",
               start.ledger.empty() ? start.folder + "\\appointments.ledger" : start.ledger);
  set_variable("A5CONVERT_PHASE_LOG", start.phase_log);
  if (!start.user.empty()) {
    start_as_user(start, command);
  } else if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                             start.own_console ? CREATE_NEW_CONSOLE : 0, nullptr,
                             start.folder.c_str(), &startup, &process_)) {
    // A null process handle is what started() reports as not started.
    process_ = {};
  }
  // The program has its own copy by now. Left set, these values would leak into whatever this
  // process starts next.
  for (const char* name :
       {"A5_STANDIN_JOURNAL", "A5_STANDIN_FAIL", "A5CONVERT_LEDGER", "A5CONVERT_PHASE_LOG"}) {
    set_variable(name, {});
  }
}

// GetUserNameW reads WINEUSERNAME, which Wine sets anew in every process from the Unix USER;
// and a Windows program starts its children with its own Unix environment, so with the rig's
// user whatever it sets. A Unix program that a Windows program starts gets that program's
// Windows environment as its Unix one, though. So the Wine loader is started that way, with
// USER set, and runs as_user.exe as the first process of a tree of that user; as_user starts
// the program suspended and tells its ids, and this process takes it over and lets it go.
void CliProcess::start_as_user(const CliStart& start, const std::string& command) {
  const std::string loader = variable("WINELOADER");  // the Unix program that runs this one
  // Without a loader there is no Wine to start the tree with; process_ stays empty and started()
  // is false.
  if (loader.empty()) return;
  const std::string ids_file = start.folder + "\\as-user-ids.txt";
  // Ids left by an earlier run in this folder would end the wait below at once and name the wrong
  // process.
  DeleteFileA(ids_file.c_str());
  std::string loader_command = quoted_argument(loader) + " " +
                               quoted_argument(windows_path(A5_AS_USER_EXE)) + " " +
                               quoted_argument(ids_file) + " " + quoted_argument(out_path_) + " " +
                               quoted_argument(err_path_);
  if (start.own_console) loader_command += " --new-console";
  // USER is changed for this one start only and put back before the result is looked at, so a
  // failed start restores it too.
  const std::string rig_user = variable("USER");
  set_variable("USER", start.user);
  set_variable("A5_AS_USER_COMMAND", command);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION unix_program{};
  // No handles are inherited here; as_user.exe opens the output files by the names on its command
  // line.
  const BOOL started =
      CreateProcessA(windows_path(loader).c_str(), loader_command.data(), nullptr, nullptr, FALSE,
                     0, nullptr, start.folder.c_str(), &startup, &unix_program);
  set_variable("USER", rig_user);
  set_variable("A5_AS_USER_COMMAND", {});
  if (!started) return;
  // Wine hands out no handles of a Unix program; close them should it ever do.
  if (unix_program.hThread) CloseHandle(unix_program.hThread);
  if (unix_program.hProcess) CloseHandle(unix_program.hProcess);

  // A new tree's Wine starts in a second or two; a loaded machine takes longer.
  std::string ids;
  // Waits 12000 times 10 ms, about two minutes, at most. The first text read is complete, because
  // as_user.exe moves a finished file into place.
  for (int wait = 0; wait < 12000 && ids.empty(); ++wait) {
    ids = read_file(ids_file);
    if (ids.empty()) Sleep(10);
  }
  DWORD process_id = 0;
  DWORD thread_id = 0;
  std::istringstream in(ids);
  if (!(in >> process_id >> thread_id)) return;  // "error CODE", or nothing
  // The program is still suspended and as_user.exe holds handles to it, so the ids cannot have
  // passed to another process. The rights cover waiting, ending it and reading its exit code.
  process_.hProcess =
      OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, process_id);
  process_.hThread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread_id);
  process_.dwProcessId = process_id;
  process_.dwThreadId = thread_id;
  // A program that cannot be resumed would stay suspended, with as_user.exe waiting for it without
  // limit, so it is ended here.
  if (!process_.hProcess || !process_.hThread ||
      ResumeThread(process_.hThread) == static_cast<DWORD>(-1)) {
    if (process_.hProcess) {
      TerminateProcess(process_.hProcess, 99);
      CloseHandle(process_.hProcess);
    }
    if (process_.hThread) CloseHandle(process_.hThread);
    process_ = {};
  }
}

// Ends a program that is still running, for instance when a test leaves early. TerminateProcess
// returns before the process is gone, hence the second wait of up to 10 seconds.
CliProcess::~CliProcess() {
  if (!started()) return;
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, 10000);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

// A program that never started gives exit code 0 with ended false, so callers must look at both.
// One that overruns its time is ended with code 99. The process handle stays open until the
// destructor.
CliRun CliProcess::finish(DWORD time_allowed) {
  CliRun result;
  if (!started()) return result;
  result.ended = WaitForSingleObject(process_.hProcess, time_allowed) == WAIT_OBJECT_0;
  if (!result.ended) {
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, 10000);
  }
  GetExitCodeProcess(process_.hProcess, &result.exit_code);
  // Closes this side's handles to the output files before they are read.
  outputs_.reset();
  result.out = read_file(out_path_);
  result.err = read_file(err_path_);
  return result;
}

CliRun run_cli(const CliStart& start) {
  CliProcess process(start);
  if (!process.started()) return {};
  // Runs on this thread, so the time allowed starts to count only after it returns.
  if (start.meanwhile) start.meanwhile(process.id());
  return process.finish(start.time_allowed);
}

ConsoleOf::ConsoleOf(DWORD process_id) {
  // A process can have only one console, so AttachConsole would fail while the old one is
  // attached. The old one is not restored afterwards.
  FreeConsole();
  // The console is there once the program runs; give it a moment on a busy machine.
  for (int attempt = 0; attempt < 500 && !attached_; ++attempt) {
    attached_ = AttachConsole(process_id);
    if (!attached_) Sleep(10);
  }
  // Processes started from here while this is in force inherit the ignoring of Ctrl+C.
  SetConsoleCtrlHandler(nullptr, TRUE);
}

ConsoleOf::~ConsoleOf() {
  // Leaves the console first, so that a late Ctrl+C in it cannot end the test once ignoring is
  // switched off.
  if (attached_) FreeConsole();
  SetConsoleCtrlHandler(nullptr, FALSE);
}

std::vector<std::string> journal_lines(const std::string& path, bool keep_serials) {
  static const std::regex serial("#[0-9]+");
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) {
    // Replaces "#" and digits anywhere in the line, so a subject "Room #5" would read "Room #" as
    // well.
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

// The appointments share their times and differ only in the number in the subject. A count of 0
// gives the header line alone.
std::string numbered_export(int count) {
  std::string bytes =
      "\"Private\",\"Category\",\"Start\",\"End\",\"Text\",\"Notes\",\"Owner\",\"Alarm\"\r\n";
  for (int i = 1; i <= count; ++i) {
    bytes += "0,\"alpha\",\"2001-06-04 14:00\",\"2001-06-04 15:30\",\"Appointment " +
             std::to_string(i) + "\",\"beta\",\"gamma\",0\r\n";
  }
  return bytes;
}

std::string user_export(const std::string& user, int count) {
  std::string bytes = "header\r\n";
  for (int i = 1; i <= count; ++i) {
    bytes += "0,\"\",\"2001-06-04 14:00\",\"2001-06-04 15:30\",\"" + user + " " +
             std::to_string(i) + "\",\"\",\"\",0\r\n";
  }
  return bytes;
}

// Each start needs a folder of its own, as stdout.txt and stderr.txt lie there. The results keep
// the order of the starts. The time allowed counts anew for each wait, and the time_allowed and
// meanwhile of a CliStart are not used.
std::vector<CliRun> run_at_once(const std::vector<CliStart>& starts, DWORD time_allowed) {
  std::vector<std::unique_ptr<CliProcess>> processes;
  for (const CliStart& start : starts) processes.push_back(std::make_unique<CliProcess>(start));
  std::vector<CliRun> runs;
  for (const auto& process : processes) runs.push_back(process->finish(time_allowed));
  return runs;
}

std::string work_file_refusal(const std::string& folder) {
  return "Another conversion is using the work file \"" + folder +
         "\\svcnvt.cvt\". Wait until it ends, or convert from another folder.";
}

// prepare_ comes after the settings above it and can override them. The handle returned still
// belongs to process_, so the caller must not close it, and it ends with end_run.
HANDLE CliKillable::start(const test_support::KillRunFiles& files) {
  CliStart start;
  start.arguments = {"--ledger", files.ledger, files.export_path};
  start.folder = folder_;
  start.ledger = files.ledger;
  start.phase_log = files.phase_log;
  prepare_(files, start);
  process_ = std::make_unique<CliProcess>(start);
  return process_->handle();
}

// Looks without waiting; valid only between start() and end_run().
bool CliKillable::finished() {
  return WaitForSingleObject(process_->handle(), 0) == WAIT_OBJECT_0;
}

// Returns the faults found, empty when there are none. Allows 15 minutes for the program to end,
// and lets go of it even after a kill.
std::string CliKillable::end_run(bool killed, bool check_run) {
  const CliRun run = process_->finish(15 * 60000);
  process_.reset();
  // The exit code and output of a killed run say nothing about the converter, so they are not
  // judged.
  if (killed) return {};
  std::string faults;
  if (!run.ended || run.exit_code != 0) {
    faults += "a run ended with " + std::to_string(run.exit_code) + ": " + run.out + run.err;
  }
  if (check_run && run.out.find("were converted before") == std::string::npos) {
    faults += "the run after the conversion said: " + run.out + run.err;
  }
  return faults;
}

}  // namespace cli_test
