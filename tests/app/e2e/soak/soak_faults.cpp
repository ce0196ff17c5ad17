#include "soak_faults.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "date_text.h"

namespace soak {
namespace {

// How the converter calls a member, which decides the switches that can fail the call.
enum class Form {
  result,    // a method whose result the converter keeps as an object
  text_put,  // a property put of a text
  bool_put,  // a property put of a boolean
};

// Every member that the converter calls in a run, in its order, but the login: any failed
// login closes the program by design, which would end the soak's one program process, and
// no switch that leaves it standing can fail it (it is a method without a result).
constexpr std::array<std::pair<std::string_view, Form>, 10> kMembers = {{
    {"RootAccount", Form::result},
    {"Calendar", Form::result},
    {"Messages", Form::result},
    {"Add", Form::result},
    {"subject", Form::text_put},
    {"StartDate", Form::text_put},
    {"EndDate", Form::text_put},
    {"BodyText", Form::text_put},
    {"Personal", Form::bool_put},
    {"OnCalendar", Form::bool_put},
}};

constexpr std::array<std::string_view, 9> kSwitchKinds = {
    "unknown", "lookup", "exception", "sfalse", "hresult", "i4", "empty", "null", "strictdate"};

// Whether the switch can fail a call of that form. `i4`, `empty` and `null` replace a result,
// and a put or a method called for no result has none: the call succeeds. `strictdate` looks
// only at a put's text.
bool can_fail(Form form, std::string_view kind) {
  if (kind == "i4" || kind == "empty" || kind == "null") return form == Form::result;
  if (kind == "strictdate") return form == Form::text_put;
  return true;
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

FaultPlan::FaultPlan(std::mt19937_64& random, double rate, std::vector<RunCalls> exports,
                     const std::string& kinds)
    : random_(random), rate_(rate), exports_(std::move(exports)), kinds_(kinds) {
  if (kinds != "all" && kinds != "member" && kinds != "missing" && kinds != "blocked") {
    throw std::invalid_argument("unknown kind of fault " + kinds);
  }
  for (const auto& [member, form] : kMembers) {
    for (const std::string_view kind : kSwitchKinds) {
      if (!can_fail(form, kind)) continue;
      const Pair pair{std::string(member), std::string(kind)};
      const auto calls = failing_calls(pair);
      if (std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c.empty(); })) {
        never_drawn_.push_back(pair.member + " " + pair.switch_kind);
      } else {
        pairs_.push_back(pair);
      }
    }
  }
  std::shuffle(pairs_.begin(), pairs_.end(), random_);
}

std::vector<std::vector<std::size_t>> FaultPlan::failing_calls(const Pair& pair) const {
  std::vector<std::vector<std::size_t>> failing;
  for (const RunCalls& run : exports_) {
    failing.emplace_back();
    const auto calls = run.find(pair.member);
    if (calls == run.end()) continue;
    for (std::size_t i = 0; i < calls->second.size(); ++i) {
      // A text that is a date passes `strictdate`.
      if (pair.switch_kind == "strictdate" && standin::is_valid_date_text(calls->second[i].text)) {
        continue;
      }
      failing.back().push_back(i);
    }
  }
  return failing;
}

Fault FaultPlan::next() {
  const auto any_export = [&] {
    return std::uniform_int_distribution<std::size_t>(0, exports_.size() - 1)(random_);
  };
  Fault fault;
  if (!std::bernoulli_distribution(rate_)(random_)) {
    fault.export_index = any_export();
    return fault;
  }
  int choice = std::uniform_int_distribution<int>(1, 10)(random_);
  if (kinds_ == "missing") choice = 1;
  if (kinds_ == "blocked") choice = 2;
  if (kinds_ == "member") choice = 3;
  if (choice == 1) {
    fault.kind = Fault::Kind::missing_export;
    fault.export_index = any_export();
    return fault;
  }
  if (choice == 2) {
    fault.kind = Fault::Kind::blocked_intermediate;  // the first export's bytes, elsewhere
    return fault;
  }
  if (next_pair_ == pairs_.size()) {
    std::shuffle(pairs_.begin(), pairs_.end(), random_);
    next_pair_ = 0;
  }
  return member_fault(pairs_[next_pair_++]);
}

Fault FaultPlan::member_fault(const Pair& pair) {
  Fault fault;
  fault.kind = Fault::Kind::member;
  fault.member = pair.member;
  fault.switch_kind = pair.switch_kind;
  for (const auto& [member, form] : kMembers) {
    if (member == pair.member) fault.on_put = form != Form::result;
  }
  std::string value = pair.switch_kind;
  const std::string_view kind = pair.switch_kind;
  if (kind == "unknown") {
    fault.at_lookup = true;
    fault.answer = "0x80020006";  // DISP_E_UNKNOWNNAME
  } else if (kind == "lookup") {
    fault.at_lookup = true;
    fault.answer = any_of(random_, kLookupCodes);
    value += ":" + fault.answer;
  } else if (kind == "hresult") {
    fault.answer = any_of(random_, kCallCodes);
    value += ":" + fault.answer;
  } else if (kind == "exception" || kind == "strictdate") {
    const std::string_view text = kind == "exception" ? any_of(random_, kExceptionTexts) : "";
    if (!text.empty()) value += ":" + std::string(text);
    fault.answer =
        kind == "exception" ? "0x80020009 exception=" : "0x80020009 exception=\"The date ";
    fault.answer_begins = true;
  } else if (kind == "sfalse") {
    fault.answer = "S_FALSE";
  } else {
    fault.answer = kind == "i4"      ? "S_OK result=I4:42"
                   : kind == "empty" ? "S_OK result=EMPTY"
                                     : "S_OK result=DISPATCH:null";
  }

  // An export whose run fails at the switch, and the call that fails: with "@N" any call
  // that the switch fails; without it, every call has the switch and the first it fails
  // ends the run.
  const std::vector<std::vector<std::size_t>> failing = failing_calls(pair);
  std::vector<std::size_t> candidates;
  for (std::size_t e = 0; e < failing.size(); ++e) {
    if (!failing[e].empty()) candidates.push_back(e);
  }
  fault.export_index =
      candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(random_)];
  const std::vector<std::size_t>& calls = failing[fault.export_index];
  std::size_t call = calls.front();
  if (std::bernoulli_distribution(0.6)(random_)) {
    call = calls[std::uniform_int_distribution<std::size_t>(0, calls.size() - 1)(random_)];
    value += "@" + std::to_string(call + 1);
  }
  fault.call = static_cast<int>(call) + 1;
  fault.appointment = exports_[fault.export_index].find(pair.member)->second[call].appointment;
  fault.rules = pair.member + "=" + value;
  return fault;
}

}  // namespace soak
