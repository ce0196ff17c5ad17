#pragma once

#include <string>
#include <vector>

namespace e2e {

// The stand-in server's journal: one line per lookup, invocation, object made and released,
// and one "appointment ..." line with the final properties of every appointment.
struct Journal {
  std::vector<std::string> lines;

  static Journal read(const std::string& path);
  // The lines that begin with `prefix`, in order.
  std::vector<std::string> starting_with(const std::string& prefix) const;
  // "Object Member" of every invocation, in order (e.g. "Session#1 Login").
  std::vector<std::string> invocations() const;
};

}  // namespace e2e
