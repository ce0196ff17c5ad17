#pragma once

namespace cli {

// Ctrl+C (or Ctrl+Break) asks the run to stop after the appointment being posted; a second
// one ends the program at once, for a server that does not answer. Installed for the
// object's lifetime; one at a time.
class CtrlCStop {
 public:
  CtrlCStop();
  ~CtrlCStop();
  CtrlCStop(const CtrlCStop&) = delete;
  CtrlCStop& operator=(const CtrlCStop&) = delete;

  bool requested() const noexcept;
};

}  // namespace cli
