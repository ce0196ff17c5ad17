#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace soak {

// What goes wrong in one run, if anything.
struct Fault {
  enum class Kind {
    none,
    member,                // a failure switch of the stand-in on one of its members
    missing_export,        // the file field names an export that is not there
    blocked_intermediate,  // the intermediate file cannot be created beside the export
  };
  Kind kind = Kind::none;
  std::string member;       // for a member fault: the member and the switch's kind,
  std::string switch_kind;  // e.g. "Add" and "exception"
  std::string rules;        // the stand-in's failure rules for the run, e.g. "Add=sfalse@2"
};

// Chooses the faults of a soak from its random source: a fault in about `rate` of the runs;
// the member faults go through every pair of member and switch kind, in a shuffled order,
// before any pair comes again.
class FaultPlan {
 public:
  FaultPlan(std::mt19937_64& random, double rate);

  Fault next();
  // How many member-and-kind pairs there are.
  std::size_t pair_count() const noexcept { return pairs_.size(); }

 private:
  struct Pair {
    std::string member;
    std::string switch_kind;
  };
  Fault member_fault(const Pair& pair);

  std::mt19937_64& random_;
  double rate_;
  std::vector<Pair> pairs_;
  std::size_t next_pair_ = 0;
};

}  // namespace soak
