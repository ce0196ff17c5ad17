#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "soak_calls.h"

namespace soak {

// What goes wrong in one run, if anything, and the export the run converts.
struct Fault {
  enum class Kind {
    none,
    member,                // a failure switch of the stand-in on one of its members
    missing_export,        // the file field names an export that is not there
    blocked_intermediate,  // the intermediate file cannot be created beside the export
  };
  Kind kind = Kind::none;
  std::size_t export_index = 0;
  // For a member fault:
  std::string member;       // the member and the switch's kind,
  std::string switch_kind;  // e.g. "Add" and "exception"
  std::string rules;        // the stand-in's failure rules for the run, e.g. "Add=sfalse@2"
  int call = 0;             // the call of the member that fails (1-based)
  int appointment = -1;     // the appointment that call belongs to (-1: before the first)
  bool on_put = false;      // the call is a put, on an appointment already made
  // How the journal shows the failing call: a lookup or an invocation, answered with
  // `answer` (in full, or only beginning with it when `answer_begins`).
  bool at_lookup = false;
  std::string answer;
  bool answer_begins = false;
};

// Chooses the faults of a soak and the exports they meet, from its random source: a fault in
// about `rate` of the runs. The member faults go through every pair of member and switch kind
// that can fail a call of the run, in a shuffled order, before any pair comes again; each is
// set on a call that the export's run makes, so that it fails that call.
class FaultPlan {
 public:
  // `exports`: the calls that a run of each export makes. `kinds`: the kinds of fault drawn
  // ("all", or only "member", "missing" or "blocked").
  FaultPlan(std::mt19937_64& random, double rate, std::vector<RunCalls> exports,
            const std::string& kinds);

  Fault next();
  // How many member-and-kind pairs there are, and those that no export can fail.
  std::size_t pair_count() const noexcept { return pairs_.size(); }
  const std::vector<std::string>& pairs_never_drawn() const noexcept { return never_drawn_; }

 private:
  struct Pair {
    std::string member;
    std::string switch_kind;
  };
  Fault member_fault(const Pair& pair);
  // The calls of `exports_[e]` at which the pair's switch fails (0-based), for every export.
  std::vector<std::vector<std::size_t>> failing_calls(const Pair& pair) const;

  std::mt19937_64& random_;
  double rate_;
  std::vector<RunCalls> exports_;
  std::string kinds_;
  std::vector<Pair> pairs_;
  std::vector<std::string> never_drawn_;
  std::size_t next_pair_ = 0;
};

}  // namespace soak
