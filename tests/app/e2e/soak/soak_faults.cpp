#include "soak_faults.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace soak {
namespace {

// Every member that the converter calls, in the order of a run.
constexpr std::array<std::string_view, 11> kMembers = {
    "Login",     "RootAccount", "Calendar", "Messages", "Add",       "subject",
    "StartDate", "EndDate",     "BodyText", "Personal", "OnCalendar"};

constexpr std::array<std::string_view, 9> kSwitchKinds = {
    "unknown", "lookup", "exception", "sfalse", "hresult", "i4", "empty", "null", "strictdate"};

// The switches that leave a login standing. Any other failure of the login closes the
// program by design, which would end the soak's one program process.
bool leaves_login_standing(std::string_view kind) {
  return kind == "i4" || kind == "empty" || kind == "null" || kind == "strictdate";
}

// Members called once per session, where only the first call can be picked out.
bool called_once(std::string_view member) {
  return member == "Login" || member == "RootAccount" || member == "Calendar";
}

constexpr std::array<std::string_view, 3> kLookupCodes = {"0x80004005", "0x80020003", "0x8ABCDEF0"};
constexpr std::array<std::string_view, 4> kCallCodes = {"0x80004005", "0x80020005", "0x8ABCDEF0",
                                                        "0x800706BE"};
constexpr std::array<std::string_view, 4> kExceptionTexts = {
    "", "The calendar is full", "Is the server up?", "Caf\xe9 closed."};

template <class List>
std::string_view any_of(std::mt19937_64& random, const List& list) {
  return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
}

}  // namespace

FaultPlan::FaultPlan(std::mt19937_64& random, double rate) : random_(random), rate_(rate) {
  for (const std::string_view member : kMembers) {
    for (const std::string_view kind : kSwitchKinds) {
      if (member == "Login" && !leaves_login_standing(kind)) continue;
      pairs_.push_back({std::string(member), std::string(kind)});
    }
  }
  std::shuffle(pairs_.begin(), pairs_.end(), random_);
}

Fault FaultPlan::next() {
  if (!std::bernoulli_distribution(rate_)(random_)) return {};
  const int choice = std::uniform_int_distribution<int>(1, 10)(random_);
  if (choice == 1) return {Fault::Kind::missing_export, {}, {}, {}};
  if (choice == 2) return {Fault::Kind::blocked_intermediate, {}, {}, {}};
  if (next_pair_ == pairs_.size()) {
    std::shuffle(pairs_.begin(), pairs_.end(), random_);
    next_pair_ = 0;
  }
  return member_fault(pairs_[next_pair_++]);
}

Fault FaultPlan::member_fault(const Pair& pair) {
  std::string value = pair.switch_kind;
  if (pair.switch_kind == "lookup") value += ":" + std::string(any_of(random_, kLookupCodes));
  if (pair.switch_kind == "hresult") value += ":" + std::string(any_of(random_, kCallCodes));
  if (pair.switch_kind == "exception") {
    const std::string_view text = any_of(random_, kExceptionTexts);
    if (!text.empty()) value += ":" + std::string(text);
  }
  // Every call, or only the Nth call in the session.
  if (std::bernoulli_distribution(0.6)(random_)) {
    const int last = called_once(pair.member) ? 1 : 5;
    value += "@" + std::to_string(std::uniform_int_distribution<int>(1, last)(random_));
  }
  return {Fault::Kind::member, pair.member, pair.switch_kind, pair.member + "=" + value};
}

}  // namespace soak
