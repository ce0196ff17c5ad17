#include "app_process.h"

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

}  // namespace

AppProcess::AppProcess(const std::string& journal_path, const std::string& standin_failures,
                       std::optional<WORD> show_command) {
  SetEnvironmentVariableA("A5_STANDIN_JOURNAL", journal_path.c_str());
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
}

AppProcess::~AppProcess() {
  if (running()) {
    close();
    if (running()) TerminateProcess(info_.hProcess, 1);
  }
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
  PostMessageA(window_.form, WM_CLOSE, 0, 0);
  return wait_for_exit();
}

Press::Press(HWND button, DWORD limit_ms) {
  thread_ = std::thread([this, button, limit_ms] {
    DWORD_PTR result = 0;
    replied_ = SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_NORMAL, limit_ms, &result) != 0;
    done_ = true;
  });
}

Press::~Press() {
  if (thread_.joinable()) thread_.join();
}

bool Press::finished() {
  if (thread_.joinable()) thread_.join();
  return replied_;
}

}  // namespace e2e
