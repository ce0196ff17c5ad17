#pragma once

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace e2e {

// The converter's main window and its controls, found in the running program.
struct MainWindow {
  HWND form = nullptr;
  HWND Label1 = nullptr;
  HWND Edit1 = nullptr;
  HWND Button1 = nullptr;
  HWND BitBtn1 = nullptr;
  HWND Memo1 = nullptr;
};

// One run of a5convert.exe with its own stand-in journal and failure switches.
class AppProcess {
 public:
  // Starts the program and waits until its window is up and idle; `show_command`, when
  // given, is the show state the program is started with.
  AppProcess(const std::string& journal_path, const std::string& standin_failures = {},
             std::optional<WORD> show_command = std::nullopt);
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  DWORD id() const noexcept { return info_.dwProcessId; }
  DWORD thread() const noexcept { return info_.dwThreadId; }
  const MainWindow& window() const noexcept { return window_; }
  bool running() const;
  // The exit code once the program has ended by itself, or nothing when it does not end
  // within the time given.
  std::optional<DWORD> wait_for_exit(DWORD limit_ms = 20000);
  // Closes the main window as its close box does and waits for the program to end.
  std::optional<DWORD> close();

 private:
  PROCESS_INFORMATION info_{};
  MainWindow window_;
};

// Presses a button as a click does, from a thread of its own: the press returns only when
// the program's command has returned, so the caller can meanwhile answer its boxes.
class Press {
 public:
  // `limit_ms`: how long the command may take (a conversion of a large export takes minutes).
  explicit Press(HWND button, DWORD limit_ms = 60000);
  ~Press();
  Press(const Press&) = delete;
  Press& operator=(const Press&) = delete;
  // Waits until the command has returned; false if it did not within the time allowed.
  bool finished();
  // Whether the command has returned (or the wait for it has ended), without waiting.
  bool done() const noexcept { return done_; }

 private:
  std::thread thread_;
  bool replied_ = false;
  std::atomic<bool> done_{false};
};

}  // namespace e2e
