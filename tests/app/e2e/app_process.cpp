/*
 * Starts the converter as a child process, finds its controls and drives it through window
 * messages. A watcher thread in AppProcess polls for the program's message boxes, records those it
 * recognizes and presses a button on them, while the test thread queues answers and reads the
 * records under boxes_mutex_. AppKillable builds on this for runs that may be killed: start, go,
 * finished until true, then end_run. Press clicks a button from its own thread, so that the caller
 * stays free while the command runs.
 */
#include "app_process.h"

#include <algorithm>
#include <stdexcept>

#include "e2e_paths.h"
#include "window_probe.h"

namespace e2e {
namespace {

constexpr DWORD exit_wait_ms = 20000;

MainWindow find_controls(HWND form) {
  MainWindow window;
  window.form = form;
  window.Label1 = GetDlgItem(form, 100);
  window.Edit1 = GetDlgItem(form, 101);
  window.Button1 = GetDlgItem(form, 102);
  window.BitBtn1 = GetDlgItem(form, 103);
  window.Memo1 = GetDlgItem(form, 104);
  return window;
}


std::string beside(const std::string& journal_path) {
  // Beside no journal would be a ledger in the working folder, kept from one test run to the
  // next.
  if (journal_path.empty()) throw std::invalid_argument("a ledger is needed where no journal is");
  const auto dot = journal_path.find_last_of('.');
  const auto folder = journal_path.find_last_of("\\/");
  // A dot counts only after the last separator: "C:\run.1\journal" becomes
  // "C:\run.1\journal.ledger", while "C:\run\journal.txt" becomes "C:\run\journal.ledger".
  const bool has_extension = dot != std::string::npos && (folder == std::string::npos || dot > folder);
  return (has_extension ? journal_path.substr(0, dot) : journal_path) + ".ledger";
}

struct BoxSearch {
  DWORD process;
  std::vector<HWND> found;
};

BOOL CALLBACK collect_box(HWND window, LPARAM search_address) {
  auto& search = *reinterpret_cast<BoxSearch*>(search_address);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search.process && IsWindowVisible(window) && class_of(window) == "#32770") {
    search.found.push_back(window);
  }
  // TRUE keeps the enumeration going, so that several open boxes are found in one pass.
  return TRUE;
}

}  // namespace

AppProcess::AppProcess(const std::string& journal_path, const std::string& standin_failures,
                       std::optional<WORD> show_command, std::string ledger_path)
    : ledger_path_(ledger_path.empty() ? beside(journal_path) : std::move(ledger_path)) {
  // The child inherits this process's environment, so the variables must be set before
  // CreateProcessA. They stay set here afterwards, and the next AppProcess overwrites them.
  SetEnvironmentVariableA("A5_STANDIN_JOURNAL", journal_path.c_str());
  SetEnvironmentVariableA("A5CONVERT_LEDGER", ledger_path_.c_str());
  SetEnvironmentVariableA("A5_STANDIN_FAIL",
                          standin_failures.empty() ? nullptr : standin_failures.c_str());
  std::string command = "\"" + converter_path() + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (show_command) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = *show_command;
  }
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info_)) {
    throw std::runtime_error("cannot start " + converter_path());
  }
  WaitForInputIdle(info_.hProcess, exit_wait_ms);
  const HWND form = wait_for_window(id(), "TForm1");
  if (form == nullptr) throw std::runtime_error("the converter's window did not appear");
  window_ = find_controls(form);
  barrier(window_.Memo1);
  // The watcher starts last: if a throw above left a running thread behind, destroying the
  // joinable std::thread would terminate the test process.
  watcher_ = std::thread([this] { watch_boxes(); });
}

AppProcess::~AppProcess() {
  if (running()) {
    // The watcher is still running here, so a box that holds up the closing can be answered. Only
    // a program that outlasts the wait is terminated.
    close();
    if (running()) TerminateProcess(info_.hProcess, 1);
  }
  stop_watching_ = true;
  if (watcher_.joinable()) watcher_.join();
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

bool AppProcess::running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> AppProcess::wait_for_exit(DWORD limit_ms) {
  if (WaitForSingleObject(info_.hProcess, limit_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

std::optional<DWORD> AppProcess::close() {
  // Posted rather than sent, so that the caller waits in wait_for_exit, with its time limit, and
  // not inside the program's handling of the message.
  PostMessageA(window_.form, WM_CLOSE, 0, 0);
  return wait_for_exit();
}

void AppProcess::answer_questions(std::initializer_list<int> buttons) {
  const std::lock_guard lock(boxes_mutex_);
  answers_.insert(answers_.end(), buttons.begin(), buttons.end());
}

std::vector<RunBox> AppProcess::run_boxes() const {
  const std::lock_guard lock(boxes_mutex_);
  return boxes_;
}

std::vector<std::string> AppProcess::end_texts() const {
  std::vector<std::string> texts;
  for (const RunBox& box : run_boxes()) {
    if (!box.question && !box.export_warning) texts.push_back(box.text);
  }
  return texts;
}

std::vector<std::string> AppProcess::export_warning_texts() const {
  std::vector<std::string> texts;
  for (const RunBox& box : run_boxes()) {
    if (box.export_warning) texts.push_back(box.text);
  }
  return texts;
}

std::vector<std::string> AppProcess::question_texts() const {
  std::vector<std::string> texts;
  for (const RunBox& box : run_boxes()) {
    if (box.question) texts.push_back(box.text);
  }
  return texts;
}

void AppProcess::watch_boxes() {
  while (!stop_watching_) {
    BoxSearch search{id(), {}};
    EnumWindows(&collect_box, reinterpret_cast<LPARAM>(&search));
    // Windows may reuse a handle, so handles of closed boxes are dropped; a new box with an old
    // value would otherwise never be answered. Only the watcher thread touches answered_, which is
    // why it needs no lock.
    std::erase_if(answered_, [](HWND box) { return !IsWindow(box); });
    for (const HWND box : search.found) {
      if (std::find(answered_.begin(), answered_.end(), box) == answered_.end()) answer_box(box);
    }
    Sleep(10);
  }
}

// Decides on a button, records the box and then presses. A return before the end leaves the box
// out of answered_, so the next pass looks at it again.
void AppProcess::answer_box(HWND box) {
  const DWORD late = end_box_late_ms_;
  const auto texts = texts_of_box(box);
  if (!texts) return;
  RunBox seen;
  seen.text = texts->text;
  const RunBoxKind kind = run_box_kind(texts->caption, texts->text);
  if (kind == RunBoxKind::other) return;
  seen.question = kind == RunBoxKind::question;
  seen.export_warning = kind == RunBoxKind::export_warning;
  seen.default_button = default_button_of(box);
  // The delay comes before the lock is taken, so the test can still read the records and queue
  // answers while the end box stays up.
  if (kind == RunBoxKind::information && late > 0) Sleep(late);
  {
    const std::lock_guard lock(boxes_mutex_);
    if (seen.export_warning) {
      seen.pressed = decline_export_ ? IDNO : IDYES;
    } else if (!seen.question) {
      seen.pressed = IDOK;
    } else if (!answers_.empty()) {
      seen.pressed = answers_.front() == 0 ? seen.default_button : answers_.front();
      answers_.pop_front();
    } else if (create_all_again_ || create_only_new_) {
      const HWND cancel = GetDlgItem(box, IDCANCEL);
      const bool some_before = cancel != nullptr && IsWindowVisible(cancel);
      // A visible Cancel button marks the question where only some were converted before. With
      // create_all_again_ false, true == false fails and Yes is pressed; without Cancel the values
      // match and No is pressed. If both switches are on, create_all_again_ decides.
      seen.pressed = (some_before == create_all_again_.load()) ? IDNO : IDYES;
    } else {
      return;  // not answered yet: the test may still queue an answer
    }
    // Recorded before the click is posted, so the box is already in the list when the program goes
    // on.
    boxes_.push_back(seen);
  }
  answered_.push_back(box);
  PostMessageA(GetDlgItem(box, seen.pressed), BM_CLICK, 0, 0);
}

HANDLE AppKillable::start(const test_support::KillRunFiles& files) {
  SetEnvironmentVariableA("A5CONVERT_PHASE_LOG", files.phase_log.c_str());
  app_ = std::make_unique<AppProcess>(files.journal, failures_, std::nullopt, files.ledger);
  // The variable is needed only while the process is created; clearing it keeps programs started
  // later from inheriting this phase log.
  SetEnvironmentVariableA("A5CONVERT_PHASE_LOG", nullptr);
  // The watcher already runs, but Convert is pressed only in go, so these switches are set before
  // the conversion can show a box.
  app_->create_only_new_always();
  app_->answer_end_box_late(end_box_late_ms_);
  export_path_ = files.export_path;
  return app_->handle();
}

void AppKillable::go() {
  set_text(app_->window().Edit1, export_path_);
  PostMessageA(app_->window().Button1, BM_CLICK, 0, 0);
}

namespace {

bool all_before(const std::string& question) { return question.starts_with("All "); }

}  // namespace

// A run counts as finished at its end box or at a question starting with "All ", which is answered
// No here and so need not lead to an end box.
bool AppKillable::finished() {
  if (!app_->end_texts().empty()) return true;
  const auto questions = app_->question_texts();
  return std::any_of(questions.begin(), questions.end(), all_before);
}

std::string AppKillable::end_run(bool killed, bool check_run) {
  if (killed) {
    // The destructor of AppProcess reaps the process and joins the watcher; what a killed run
    // showed is not judged.
    app_.reset();
    return {};
  }
  std::string faults;
  // The box answered last may still be up, and a close that comes while it is can be lost:
  // the window is closed once it has gone.
  wait_until([this] { return find_window(app_->id(), "#32770") == nullptr; });
  Sleep(200);
  const auto questions = app_->question_texts();
  const auto ends = app_->end_texts();
  if (app_->close() != std::optional<DWORD>(0)) faults += "the window did not close; ";
  app_.reset();
  const std::string all = "All " + std::to_string(appointments_) +
                          " appointments in this export were converted before";
  // A check run must ask exactly this one question and show no end box. With appointments_ at 40,
  // the text has to begin with "All 40 appointments".
  const bool asked_all = questions.size() == 1 && questions[0].starts_with(all) &&
                         questions[0].ends_with("Create them all again?");
  if (check_run && (!asked_all || !ends.empty())) {
    faults += "the run after the conversion did not ask whether to create all again";
  }
  // An ordinary run needs exactly one end box, unless it asked the question about all of them
  // instead.
  if (!check_run && ends.size() != 1 && !asked_all) faults += "a run ended with no end box";
  if (!faults.empty()) {
    for (const std::string& text : questions) faults += "\n  asked: " + text;
    for (const std::string& text : ends) faults += "\n  ended: " + text;
  }
  return faults;
}

Press::Press(HWND button, DWORD limit_ms) {
  thread_ = std::thread([this, button, limit_ms] {
    DWORD_PTR result = 0;
    // Zero means that the time ran out or the send failed. replied_ is written before done_, and
    // finished reads it only after the join, so it can be a plain bool.
    replied_ = SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_NORMAL, limit_ms, &result) != 0;
    done_ = true;
  });
}

Press::~Press() {
  if (thread_.joinable()) thread_.join();
}

bool Press::finished() {
  // The check lets finished be called repeatedly, and lets the destructor follow it, since a
  // thread can be joined only once.
  if (thread_.joinable()) thread_.join();
  return replied_;
}

}  // namespace e2e
