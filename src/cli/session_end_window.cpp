/*
 * Runs a hidden window on a thread of its own, so that the end of a Windows session reaches
 * StopRequests. The constructor starts the thread and waits until the window's handle, or null,
 * comes back through a promise. The thread then dispatches messages to on_message until the
 * destructor posts WM_CLOSE, which ends the loop. Window and class are taken down on that same
 * thread.
 */
#include "session_end_window.h"

#include <future>

namespace cli {
namespace {

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE brings the pointer given to CreateWindowExA. A message sent before it, such as
  // WM_GETMINMAXINFO, finds null below.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* requests = reinterpret_cast<StopRequests*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;  // the run stops cleanly when the session ends
    // wparam is FALSE when the session goes on after all, and then no stop is asked.
    case WM_ENDSESSION:
      // The system may end the program once this returns: held off until the run has ended.
      if (wparam != FALSE && requests != nullptr) {
        requests->on_event((lparam & ENDSESSION_LOGOFF) != 0 ? ConsoleEvent::logoff
                                                             : ConsoleEvent::shutdown);
      }
      return 0;
    case WM_CLOSE:
      PostQuitMessage(0);  // the window itself goes with its owner below
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

class RegisteredClass {
 public:
  RegisteredClass() {
    WNDCLASSEXA window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &on_message;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = SessionEndWindow::kClassName;
    registered_ = RegisterClassExA(&window_class) != 0;
  }
  ~RegisteredClass() {
    if (registered_) UnregisterClassA(SessionEndWindow::kClassName, GetModuleHandleA(nullptr));
  }
  RegisteredClass(const RegisteredClass&) = delete;
  RegisteredClass& operator=(const RegisteredClass&) = delete;
  bool registered() const noexcept { return registered_; }

 private:
  bool registered_ = false;
};

class HiddenWindow {
 public:
  explicit HiddenWindow(StopRequests& requests)
      : window_(CreateWindowExA(0, SessionEndWindow::kClassName, "a5convert-cli", WS_OVERLAPPED, 0,
                                0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), &requests)) {}
  // Windows lets a window be destroyed only by the thread that created it, so this object lives on
  // the message loop's thread.
  ~HiddenWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;
  HWND get() const noexcept { return window_; }

 private:
  HWND window_;
};

}  // namespace

SessionEndWindow::SessionEndWindow(StopRequests& requests) {
  std::promise<HWND> made;
  std::future<HWND> ready = made.get_future();
  thread_ = std::thread([&requests, &made] {
    // Declared before the window and so destroyed after it: a class cannot be unregistered while a
    // window of it exists.
    const RegisteredClass window_class;
    const HiddenWindow window(requests);
    made.set_value(window_class.registered() ? window.get() : nullptr);
    if (window.get() == nullptr) return;
    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  });
  window_ = ready.get();
}

SessionEndWindow::~SessionEndWindow() {
  // If the thread is still held in on_event, the close waits in its queue, and the join lasts
  // until run_ended() or the end of the grace lets the handler return.
  if (window_ != nullptr) PostMessageA(window_, WM_CLOSE, 0, 0);
  thread_.join();
}

}  // namespace cli
