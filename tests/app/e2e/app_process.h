#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kill_rounds.h"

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

// A box that the program's run showed and AppProcess answered.
struct RunBox {
  bool question = false;  // a question about appointments converted before; else the end box
  bool export_warning = false;  // the warning about an export not read whole, not the end box
  std::string text;
  int default_button = 0;  // IDOK, IDYES, IDNO or IDCANCEL
  int pressed = 0;
};

// One run of a5convert.exe with its own stand-in journal, ledger and failure switches.
//
// While it lives, it presses OK on the box that ends every run that created appointments,
// and answers the questions about appointments converted before from a queue of answers
// (or, once asked to, by creating them all again); it keeps the texts of both for the test.
// Every other box is left to the test.
class AppProcess {
 public:
  // Starts the program and waits until its window is up and idle; `show_command`, when
  // given, is the show state the program is started with. The ledger is `ledger_path`, or
  // beside the journal with the extension ".ledger".
  AppProcess(const std::string& journal_path, const std::string& standin_failures = {},
             std::optional<WORD> show_command = std::nullopt, std::string ledger_path = {});
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  DWORD id() const noexcept { return info_.dwProcessId; }
  HANDLE handle() const noexcept { return info_.hProcess; }
  DWORD thread() const noexcept { return info_.dwThreadId; }
  const MainWindow& window() const noexcept { return window_; }
  bool running() const;
  // The exit code once the program has ended by itself, or nothing when it does not end
  // within the time given.
  std::optional<DWORD> wait_for_exit(DWORD limit_ms = 20000);
  // Closes the main window as its close box does and waits for the program to end.
  std::optional<DWORD> close();

  const std::string& ledger_path() const noexcept { return ledger_path_; }
  // The buttons to press on the next questions, in order; 0 presses the box's default.
  void answer_questions(std::initializer_list<int> buttons);
  // Answers every question not queued for by creating all the appointments again (Yes when
  // all were converted before, No when some were), as a run without a ledger would.
  void create_all_again_always() { create_all_again_ = true; }
  // Answers every question not queued for by creating only the appointments not converted
  // before: Yes when some were, No when all were.
  void create_only_new_always() { create_only_new_ = true; }
  // The warning about an export that will not be read whole is answered Yes (convert anyway)
  // unless told otherwise; its texts are kept.
  void decline_export_warnings() { decline_export_ = true; }
  std::vector<std::string> export_warning_texts() const;
  // Presses OK on the end box only after `milliseconds`, as a user who looks away would.
  void answer_end_box_late(DWORD milliseconds) { end_box_late_ms_ = milliseconds; }
  // The boxes answered so far, in order; their texts by kind.
  std::vector<RunBox> run_boxes() const;
  std::vector<std::string> end_texts() const;
  std::vector<std::string> question_texts() const;

 private:
  void watch_boxes();
  void answer_box(HWND box);

  PROCESS_INFORMATION info_{};
  MainWindow window_;
  std::string ledger_path_;
  mutable std::mutex boxes_mutex_;
  std::deque<int> answers_;
  std::atomic<bool> create_all_again_{false};
  std::atomic<bool> create_only_new_{false};
  std::atomic<bool> decline_export_{false};
  std::atomic<DWORD> end_box_late_ms_{0};
  std::vector<RunBox> boxes_;
  std::vector<HWND> answered_;
  std::atomic<bool> stop_watching_{false};
  std::thread watcher_;
};

// The window program for the kill tests (tests/support/kill_rounds.h): each run is a new
// process on the round's ledger and journal, whose file field gets the export; Convert is
// pressed, a question about appointments converted before is answered by creating only the
// others, and the end box is answered late, so that kills land while it is up.
class AppKillable : public test_support::KillableProgram {
 public:
  AppKillable(int appointments, std::string standin_failures, DWORD end_box_late_ms)
      : appointments_(appointments),
        failures_(std::move(standin_failures)),
        end_box_late_ms_(end_box_late_ms) {}
  HANDLE start(const test_support::KillRunFiles& files) override;
  void go() override;
  bool finished() override;
  std::string end_run(bool killed, bool check_run) override;

 private:
  int appointments_;
  std::string failures_;
  DWORD end_box_late_ms_;
  std::string export_path_;
  std::unique_ptr<AppProcess> app_;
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
