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

struct CliProcess::Outputs {
  Outputs(const std::string& out_path, const std::string& err_path)
      : out(out_path), err(err_path) {}
  InheritedFile out;
  InheritedFile err;
};

CliProcess::CliProcess(const CliStart& start)
    : out_path_(start.folder + "\\stdout.txt"), err_path_(start.folder + "\\stderr.txt"),
      outputs_(std::make_unique<Outputs>(out_path_, err_path_)) {
  std::string command = quoted_argument(cli_path());
  for (const std::string& argument : start.arguments) command += " " + quoted_argument(argument);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outputs_->out.handle;
  startup.hStdError = outputs_->err.handle;
  set_variable("A5_STANDIN_JOURNAL", start.journal);
  set_variable("A5_STANDIN_FAIL", start.standin_failures);
  set_variable("A5CONVERT_LEDGER",
               start.ledger.empty() ? start.folder + "\\appointments.ledger" : start.ledger);
  set_variable("A5CONVERT_PHASE_LOG", start.phase_log);
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                      start.own_console ? CREATE_NEW_CONSOLE : 0, nullptr, start.folder.c_str(),
                      &startup, &process_)) {
    process_ = {};
  }
  for (const char* name :
       {"A5_STANDIN_JOURNAL", "A5_STANDIN_FAIL", "A5CONVERT_LEDGER", "A5CONVERT_PHASE_LOG"}) {
    set_variable(name, {});
  }
}

CliProcess::~CliProcess() {
  if (!started()) return;
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, 10000);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

CliRun CliProcess::finish(DWORD time_allowed) {
  CliRun result;
  if (!started()) return result;
  result.ended = WaitForSingleObject(process_.hProcess, time_allowed) == WAIT_OBJECT_0;
  if (!result.ended) {
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, 10000);
  }
  GetExitCodeProcess(process_.hProcess, &result.exit_code);
  outputs_.reset();
  result.out = read_file(out_path_);
  result.err = read_file(err_path_);
  return result;
}

CliRun run_cli(const CliStart& start) {
  CliProcess process(start);
  if (!process.started()) return {};
  if (start.meanwhile) start.meanwhile(process.id());
  return process.finish(start.time_allowed);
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

std::string numbered_export(int count) {
  std::string bytes =
      "\"Private\",\"Category\",\"Start\",\"End\",\"Text\",\"Notes\",\"Owner\",\"Alarm\"\r\n";
  for (int i = 1; i <= count; ++i) {
    bytes += "0,\"alpha\",\"2001-06-04 14:00\",\"2001-06-04 15:30\",\"Appointment " +
             std::to_string(i) + "\",\"beta\",\"gamma\",0\r\n";
  }
  return bytes;
}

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

bool CliKillable::finished() {
  return WaitForSingleObject(process_->handle(), 0) == WAIT_OBJECT_0;
}

std::string CliKillable::end_run(bool killed, bool check_run) {
  const CliRun run = process_->finish(15 * 60000);
  process_.reset();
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
