// as_user IDS_FILE OUT_FILE ERR_FILE [--new-console]: the first process of a Wine process tree
// of another user (cli_process.cpp starts it so). Starts the command line in
// A5_AS_USER_COMMAND suspended, its output and errors into the two files (Wine hands a Unix
// program only the standard input and output of the Windows program that starts it, so they
// come by name) and, when asked, with a console of its own; writes "PROCESS_ID THREAD_ID" into
// IDS_FILE for the test to take the program over and resume it, or "error CODE" when it could
// not be started. Then waits for the program, so that the tree lives as long as it does.
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Written whole under a temporary name first, so that the test never reads half of it.
void tell(const std::string& ids_file, const std::string& text) {
  const std::string temporary = ids_file + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary);
    file << text;
  }
  MoveFileExA(temporary.c_str(), ids_file.c_str(), MOVEFILE_REPLACE_EXISTING);
}

struct Handle {
  HANDLE value;
  explicit Handle(HANDLE handle) : value(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
};

// A file that the program started inherits, shared as the test shares its own handle to it.
HANDLE inherited_file(const char* path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct Process {
  PROCESS_INFORMATION info{};
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (info.hThread) CloseHandle(info.hThread);
    if (info.hProcess) CloseHandle(info.hProcess);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string ids_file = argv[1];
  const Handle out(inherited_file(argv[2]));
  const Handle err(inherited_file(argv[3]));
  const bool new_console = argc > 4 && std::string(argv[4]) == "--new-console";
  std::vector<char> command(32768);
  const DWORD length = GetEnvironmentVariableA("A5_AS_USER_COMMAND", command.data(),
                                               static_cast<DWORD>(command.size()));
  if (length == 0 || length >= command.size()) {
    tell(ids_file, "error " + std::to_string(ERROR_ENVVAR_NOT_FOUND) + "\n");
    return 2;
  }
  SetEnvironmentVariableA("A5_AS_USER_COMMAND", nullptr);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out.value;
  startup.hStdError = err.value;
  // A process group of its own, whose id is its process id: Wine sends a Ctrl+C for group 0 only
  // to the sender's own group, which no process of another tree is in, so the test names this
  // one. (On Windows such a process starts ignoring Ctrl+C; the converter turns that off.)
  Process process;
  if (!CreateProcessA(
          nullptr, command.data(), nullptr, nullptr, TRUE,
          CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | (new_console ? CREATE_NEW_CONSOLE : 0),
          nullptr, nullptr, &startup, &process.info)) {
    tell(ids_file, "error " + std::to_string(GetLastError()) + "\n");
    return 2;
  }
  tell(ids_file, std::to_string(process.info.dwProcessId) + " " +
                     std::to_string(process.info.dwThreadId) + "\n");
  WaitForSingleObject(process.info.hProcess, INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(process.info.hProcess, &exit_code);
  return static_cast<int>(exit_code);
}
