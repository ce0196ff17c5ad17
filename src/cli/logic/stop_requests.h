#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace cli {

// The console's control events, as the system names them.
enum class ConsoleEvent { ctrl_c, ctrl_break, close, logoff, shutdown, other };

// What the console's control events ask of the run. The system calls on_event on a thread
// of its own.
// - Ctrl+C and Ctrl+Break ask the run to stop after the appointment being posted; a second
//   one is not handled here, and ends the program at once (for a server that does not
//   answer).
// - Closing the console window, logging off and shutting down end the program as soon as the
//   handler returns, and the system waits only a few seconds for it. So they ask the same
//   stop, and the handler holds the system off for `grace`: it does not return before, as
//   the program's own exit, with the summary written and the ledger recorded, ends it
//   first, or run_ended() lets it go. A run that has not ended by then is ended by the system
//   after one appointment's record at most; the ledger holds every one before.
// - Logging off and shutting down reach a program that has windows as the session-end
//   messages instead (session_end_window.h), and are handled the same way.
class StopRequests {
 public:
  // Windows gives a console program 5 s for each of these events; some is left for the exit.
  static constexpr std::chrono::milliseconds kGrace{4000};

  explicit StopRequests(std::chrono::milliseconds grace = kGrace) : grace_(grace) {}

  // True: the event is handled here; false: the system's default, which ends the program.
  bool on_event(ConsoleEvent event);
  bool requested() const noexcept { return first_.load() != ConsoleEvent::other; }
  // The first stop asked for, as the summary names it: "Stopped by " + reason + ".".
  std::string reason() const;
  // The run has written its summary and its ledger: a handler holding the system off
  // returns now.
  void run_ended() noexcept { ended_.store(true); }

 private:
  std::chrono::milliseconds grace_;
  std::atomic<ConsoleEvent> first_{ConsoleEvent::other};
  std::atomic<int> interrupts_{0};
  std::atomic<bool> ended_{false};
};

}  // namespace cli
