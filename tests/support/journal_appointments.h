#pragma once

// The appointments of a stand-in journal (docs/standin.md), told by the calls made on them.
// The stand-in writes each call's line as the call returns, so a client killed after any call
// leaves that call in the journal: an appointment whose journal shows its Add and some puts but
// not its last call, the OnCalendar put, was left in part. Portable: the tests that kill the
// command-line converter or the window program read their journals with it.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct JournalAppointment {
  std::string object;              // as journaled, e.g. "Appointment#5"
  std::string subject;             // the text of its subject put, escaped as journaled
  std::vector<std::string> calls;  // its invoke lines, the Add that made it first
  bool whole = false;              // its OnCalendar put succeeded
};

// Takes a journal's lines in order, as many as there are so far, and keeps its appointments in
// the order of their Adds. An Add that answered with an appointment begins one; the later
// invocations on that object are its calls (a server started again may give the same name to a
// new appointment: the newer Add wins). Lookups, failed Adds and the "appointment" lines that
// the stand-in writes at an appointment's release are not calls and change nothing.
class JournalAppointments {
 public:
  void take(std::string_view line);
  void take_all(std::string_view text);  // lines ending in "\n" ("\r\n" too); a last one without

  const std::vector<JournalAppointment>& appointments() const noexcept { return appointments_; }
  int whole() const noexcept { return whole_; }
  int in_part() const noexcept { return static_cast<int>(appointments_.size()) - whole_; }

 private:
  std::vector<JournalAppointment> appointments_;
  std::map<std::string, std::size_t, std::less<>> by_object_;
  int whole_ = 0;
};

// The parts of an "invoke" line: `valid` is false for any other line or one cut short.
struct JournalInvocation {
  bool valid = false;
  std::string object;
  std::string member;
  std::string flags;
  std::string args;  // between "args=[" and its "]"
  // After " -> ": "S_OK", "S_OK result=...", "0x80020009 exception=..." or "exit".
  std::string answer;
};
JournalInvocation parse_invocation(std::string_view line);

}  // namespace test_support
