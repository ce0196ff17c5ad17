#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fieldtyp.h"

namespace soak {

// The lines that the stand-in has appended to its journal since the last call.
class JournalTail {
 public:
  explicit JournalTail(std::string path) : path_(std::move(path)) {}
  std::vector<std::string> new_lines();

 private:
  std::string path_;
  std::uint64_t offset_ = 0;
};

// The stand-in's live objects as its journal tells them: made by "create", gone at
// "release", each line with the count that the stand-in itself keeps.
class LiveObjects {
 public:
  // Takes in a run's lines; the inconsistencies found (a release of an object not live,
  // a count that differs from the objects seen) are added to `problems`.
  void take(const std::vector<std::string>& lines, std::vector<std::string>& problems);
  // Live objects by name ("Session#12"), each with its kind ("Session").
  const std::map<std::string, std::string>& objects() const noexcept { return objects_; }
  std::string describe() const;

 private:
  std::map<std::string, std::string> objects_;
};

// The appointments that an export's records post: one journal "appointment" line per
// record, without the object's name.
std::vector<std::string> predicted_appointments(const std::vector<conversion::fieldtyp>& records);
// The "appointment" lines among `lines`, without the object's name.
std::vector<std::string> posted_appointments(const std::vector<std::string>& lines);

// A name lookup or an invocation in the journal: the member, and what the stand-in answered
// (the text after "-> ", e.g. "0x80020006", "S_OK result=I4:42" or "0x80020009 exception=...").
struct JournalCall {
  bool lookup = false;
  std::string member;
  std::string answer;
};
std::vector<JournalCall> calls_in(const std::vector<std::string>& lines);

}  // namespace soak
