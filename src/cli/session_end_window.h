#pragma once

#include <windows.h>

#include <thread>

#include "stop_requests.h"

namespace cli {

// A program that has loaded the window library (COM does) is not told of logging off and
// shutting down through its console handler; the system asks its top-level windows instead.
// This is a hidden top-level window (a message-only one is not asked) on a thread of its own
// with its own message loop: it lets the session end, and when it does, asks the same stop as
// Ctrl+C and holds the system off like the console handler until the run has ended.
class SessionEndWindow {
 public:
  // What the converter's window is registered as, for whoever needs to find it.
  static constexpr const char* kClassName = "A5ConvertCliSessionEnd";

  explicit SessionEndWindow(StopRequests& requests);
  ~SessionEndWindow();
  SessionEndWindow(const SessionEndWindow&) = delete;
  SessionEndWindow& operator=(const SessionEndWindow&) = delete;

 private:
  HWND window_ = nullptr;  // set before the constructor returns; null if none could be made
  std::thread thread_;
};

}  // namespace cli
