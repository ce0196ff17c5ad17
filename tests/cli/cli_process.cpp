#include "cli_process.h"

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
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        start.own_console ? CREATE_NEW_CONSOLE : 0, nullptr,
                                        start.folder.c_str(), &startup, &process);
    set_variable("A5_STANDIN_JOURNAL", {});
    set_variable("A5_STANDIN_FAIL", {});
    if (!started) return result;
    if (start.meanwhile) start.meanwhile(process.dwProcessId);
    result.ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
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
