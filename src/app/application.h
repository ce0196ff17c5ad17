#pragma once

#include <windows.h>

#include <exception>
#include <string>

#include "win_handles.h"
#include "window_routing.h"

namespace app {

// The program's hidden application window: it carries the title (the task-bar entry and the
// default error box's caption), owns the main window, runs the message loop and the event
// pump, and shows the errors that leave a command handler.
class Application {
 public:
  explicit Application(HINSTANCE instance);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  HWND handle() const noexcept { return window_.get(); }
  void set_title(const std::string& title);
  const std::string& title() const noexcept { return title_; }
  void set_main_window(HWND main_window) noexcept { main_window_ = main_window; }

  // Takes and dispatches messages until a quit message was taken, here or by the pump.
  void run();
  // Dispatches what is waiting, never waits; a quit taken here ends run() later.
  void process_messages();
  // Asks the program to end once the running command has returned.
  void terminate() noexcept { PostQuitMessage(0); }
  // The default error box: stop icon, title as caption, the message with the full-stop rule.
  void show_exception(const std::exception& error);

 private:
  friend LRESULT CALLBACK route_to_owner<Application>(HWND, UINT, WPARAM, LPARAM);
  LRESULT handle_message(HWND window, UINT message, WPARAM w, LPARAM l);
  void dispatch(MSG& message);

  HWND main_window_ = nullptr;
  bool terminated_ = false;
  std::string title_;
  WindowHandle window_;
};

}  // namespace app
