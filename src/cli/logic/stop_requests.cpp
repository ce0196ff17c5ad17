#include "stop_requests.h"

#include <thread>

namespace cli {

bool StopRequests::on_event(ConsoleEvent event) {
  if (event == ConsoleEvent::other) return false;
  ConsoleEvent none = ConsoleEvent::other;
  first_.compare_exchange_strong(none, event);
  if (event == ConsoleEvent::ctrl_c || event == ConsoleEvent::ctrl_break) {
    return interrupts_.fetch_add(1) == 0;
  }
  // Polled rather than waited on: the requests outlive every handler thread with nothing to
  // destroy at exit.
  const auto until = std::chrono::steady_clock::now() + grace_;
  while (!ended_.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string StopRequests::reason() const {
  switch (first_.load()) {
    case ConsoleEvent::close:
      return "closing the console window";
    case ConsoleEvent::logoff:
      return "logging off";
    case ConsoleEvent::shutdown:
      return "shutting down";
    default:
      return "Ctrl+C";
  }
}

}  // namespace cli
