#include "ctrl_c.h"

#include <windows.h>

#include "stop_requests.h"

namespace cli {
namespace {

// The system calls the handler on a thread of its own and passes it no context, so the
// requests have to live here. Nothing in them needs destroying: a handler that still waits
// when the program ends must find them intact.
StopRequests stop_requests;

ConsoleEvent console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return ConsoleEvent::ctrl_c;
    case CTRL_BREAK_EVENT:
      return ConsoleEvent::ctrl_break;
    case CTRL_CLOSE_EVENT:
      return ConsoleEvent::close;
    case CTRL_LOGOFF_EVENT:
      return ConsoleEvent::logoff;
    case CTRL_SHUTDOWN_EVENT:
      return ConsoleEvent::shutdown;
    default:
      return ConsoleEvent::other;
  }
}

BOOL WINAPI on_console_event(DWORD event) {
  const ConsoleEvent kind = console_event(event);
  if (stop_requests.on_event(kind)) return TRUE;
  if (kind != ConsoleEvent::ctrl_c && kind != ConsoleEvent::ctrl_break) return FALSE;
  // A second Ctrl+C ends us at once, with the code of a program ended by Ctrl+C. Not left to
  // the system's default handler: not every one ends the program with that code (Wine's
  // gives 0). The ledger already holds every appointment posted before.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

CtrlCStop::CtrlCStop() : session_end_(stop_requests) {
  // A parent that ignored Ctrl+C passed that on to us; this program handles it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(&on_console_event, TRUE);
}

CtrlCStop::~CtrlCStop() {
  // The summary and the ledger are written: a handler holding the system off may let go.
  stop_requests.run_ended();
  SetConsoleCtrlHandler(&on_console_event, FALSE);
}

bool CtrlCStop::requested() const noexcept { return stop_requests.requested(); }

std::string CtrlCStop::reason() const { return stop_requests.reason(); }

}  // namespace cli
