#pragma once

#include <string>

#include "session_end_window.h"

namespace cli {

// Ctrl+C (or Ctrl+Break) asks the run to stop after the appointment being posted; a second
// one ends the program at once, for a server that does not answer. Closing the console
// window, logging off and shutting down ask the same stop and hold the system off until
// the program has ended (stop_requests.h); so do logging off and shutting down where the
// system announces them to windows only. Installed for the object's lifetime; one at a time.
class CtrlCStop {
 public:
  CtrlCStop();
  ~CtrlCStop();
  CtrlCStop(const CtrlCStop&) = delete;
  CtrlCStop& operator=(const CtrlCStop&) = delete;

  bool requested() const noexcept;
  // What asked for the stop, as the summary names it.
  std::string reason() const;

 private:
  SessionEndWindow session_end_;
};

}  // namespace cli
