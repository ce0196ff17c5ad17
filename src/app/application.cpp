#include "application.h"

#include <vector>

#include "full_stop.h"

namespace app {
namespace {

constexpr char class_name[] = "TApplication";

void register_class(HINSTANCE instance) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = &route_to_owner<Application>;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(instance, "MAINICON");
  window_class.lpszClassName = class_name;
  RegisterClassA(&window_class);
}

// Disables the thread's enabled top-level windows while a box owned by the application is
// up, so the whole program is modal, as the run's own error box is.
class TaskWindowsDisabled {
 public:
  TaskWindowsDisabled() {
    EnumThreadWindows(GetCurrentThreadId(), &collect, reinterpret_cast<LPARAM>(&disabled_));
    for (HWND window : disabled_) EnableWindow(window, FALSE);
  }
  ~TaskWindowsDisabled() {
    for (HWND window : disabled_) EnableWindow(window, TRUE);
  }
  TaskWindowsDisabled(const TaskWindowsDisabled&) = delete;
  TaskWindowsDisabled& operator=(const TaskWindowsDisabled&) = delete;

 private:
  static BOOL CALLBACK collect(HWND window, LPARAM list) {
    if (IsWindowVisible(window) && IsWindowEnabled(window)) {
      reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    }
    return TRUE;
  }
  std::vector<HWND> disabled_;
};

}  // namespace

Application::Application(HINSTANCE instance) {
  register_class(instance);
  // Zero-sized and visible, as the task bar shows only visible unowned windows; it stands
  // at the screen's centre so that boxes it owns are centred there.
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  window_.reset(CreateWindowExA(
      0, class_name, "",
      WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, x, y, 0,
      0, nullptr, nullptr, instance, this));
  set_window_icons(handle(), instance);
}

void Application::set_title(const std::string& title) {
  title_ = title;
  SetWindowTextA(handle(), title_.c_str());
}

void Application::run() {
  MSG message;
  while (!terminated_ && GetMessageA(&message, nullptr, 0, 0) > 0) dispatch(message);
}

void Application::process_messages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      terminated_ = true;
    } else {
      dispatch(message);
    }
  }
}

void Application::dispatch(MSG& message) {
  // Tab, access keys and the arrow keys between the main window's controls.
  if (main_window_ != nullptr && IsDialogMessageA(main_window_, &message)) return;
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

void Application::show_exception(const std::exception& error) {
  const std::string text = conversion::with_full_stop(error.what());
  {
    TaskWindowsDisabled modal;
    MessageBoxA(handle(), text.c_str(), title_.c_str(), MB_ICONSTOP | MB_OK);
  }
  if (main_window_ != nullptr && IsWindowVisible(main_window_)) SetActiveWindow(main_window_);
}

LRESULT Application::handle_message(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CLOSE:  // the task bar's Close closes the main window
      if (main_window_ != nullptr) PostMessageA(main_window_, WM_CLOSE, 0, 0);
      return 0;
    case WM_ACTIVATE:  // the task bar activates this window: hand it on to the main window
      if (LOWORD(w) != WA_INACTIVE && main_window_ != nullptr && IsWindowEnabled(main_window_) &&
          IsWindowVisible(main_window_)) {
        SetActiveWindow(main_window_);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, w, l);
}

}  // namespace app
