// Starts a window program and waits for its main window on the display: how the release check
// shows that the window program of a release starts.
//   window_check PROGRAM.exe CLASS CAPTION [TEXT]
// PROGRAM may be a Unix path. Exit code 0 when a visible top-level window of that class and
// caption appeared (with TEXT: whose multi-line edit control, the memo, holds TEXT) and the
// program, asked to close it, ended with exit code 0.
#include <windows.h>

#include <iostream>
#include <string>

#include "e2e_paths.h"
#include "window_probe.h"

namespace {

constexpr DWORD exit_wait_ms = 20000;

class Process {
 public:
  explicit Process(const std::string& program) {
    std::string command = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &info_) != 0;
  }
  ~Process() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 1);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const noexcept { return started_; }
  DWORD id() const noexcept { return info_.dwProcessId; }
  // The exit code, or -1 when the program has not ended within the time given.
  long long wait_for_exit() const {
    if (WaitForSingleObject(info_.hProcess, exit_wait_ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

// An enumeration callback has the system's calling convention, which a lambda lacks on i686.
BOOL CALLBACK keep_memo(HWND child, LPARAM found) {
  if (e2e::class_of(child) != "Edit" || (GetWindowLongPtrA(child, GWL_STYLE) & ES_MULTILINE) == 0)
    return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

// The window's multi-line edit control, or null.
HWND memo_of(HWND window) {
  HWND memo = nullptr;
  EnumChildWindows(window, keep_memo, reinterpret_cast<LPARAM>(&memo));
  return memo;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: window_check PROGRAM.exe CLASS CAPTION [TEXT]\n";
    return 2;
  }
  const std::string program = e2e::windows_path(argv[1]);
  const Process process(program);
  if (!process.started()) {
    std::cerr << "window_check: cannot start " << program << " (error " << GetLastError() << ")\n";
    return 1;
  }
  const HWND window = e2e::wait_for_window(process.id(), argv[2], argv[3]);
  if (window == nullptr) {
    std::cerr << "window_check: " << program << " showed no window \"" << argv[3] << "\" of class "
              << argv[2] << "\n";
    return 1;
  }
  std::cout << "window shown: \"" << e2e::text_of(window) << "\"";
  if (argc == 5) {
    const HWND memo = memo_of(window);
    const std::string memo_text = memo != nullptr ? e2e::text_of(memo) : std::string();
    if (memo_text.find(argv[4]) == std::string::npos) {
      std::cerr << "window_check: the window's memo does not hold \"" << argv[4] << "\": \""
                << memo_text << "\"\n";
      return 1;
    }
    std::cout << ", its memo holds \"" << argv[4] << "\"";
  }
  std::cout << "\n";
  PostMessageA(window, WM_CLOSE, 0, 0);
  const long long code = process.wait_for_exit();
  if (code != 0) {
    std::cerr << "window_check: after its window was closed, " << program
              << (code < 0 ? " did not end" : " ended with exit code " + std::to_string(code))
              << "\n";
    return 1;
  }
  return 0;
}
