#include "ctrl_c.h"

#include <windows.h>

#include <atomic>

namespace cli {
namespace {

// The system calls the handler on a thread of its own and passes it no context, so the
// request has to live here.
std::atomic<int> stop_requests{0};

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (stop_requests.fetch_add(1) == 0) return TRUE;
  // The second ends us at once, with the code of a program ended by Ctrl+C. Not left to the
  // system's default handler: not every one ends the program with that code (Wine's gives 0).
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

CtrlCStop::CtrlCStop() {
  stop_requests = 0;
  // A parent that ignored Ctrl+C passed that on to us; this program handles it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(&on_console_event, TRUE);
}

CtrlCStop::~CtrlCStop() { SetConsoleCtrlHandler(&on_console_event, FALSE); }

bool CtrlCStop::requested() const noexcept { return stop_requests.load() > 0; }

}  // namespace cli
