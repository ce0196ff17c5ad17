/*
 * Turns a rule text such as "Login=hresult:0x80004005@2" into a list of failures and finds the one
 * that fits a given call. Parsing cuts the text at semicolons, takes the call number off the end
 * of each value, then reads the rest as a kind and its argument. A rule that fails on the way is
 * kept as text in the error list and parsing goes on. Member names are lowercased when stored,
 * searched and counted, so the three agree whatever case the client used.
 */
#include "failure_plan.h"

#include <array>
#include <cstdlib>

namespace standin {
namespace {

std::optional<HRESULT> parse_hresult(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string digits(text);
  char* end = nullptr;
  // Base 0 lets the prefix choose between hex and decimal. The 64-bit read makes a value past 32
  // bits visible to the range check instead of cutting it short.
  const unsigned long long value = std::strtoull(digits.c_str(), &end, 0);
  if (*end != '\0' || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<HRESULT>(static_cast<unsigned long>(value));
}

// "kind[:arg]" into a Failure; nullopt when it cannot be read.
std::optional<Failure> parse_failure(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::string_view kind = text.substr(0, colon);
  const std::string_view argument =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  Failure failure;
  using Kind = Failure::Kind;
  static constexpr std::array<std::pair<std::string_view, Kind>, 8> plain = {{
      {"unknown", Kind::unknown_name},
      {"sfalse", Kind::s_false},
      {"i4", Kind::i4_result},
      {"empty", Kind::empty_result},
      {"null", Kind::null_result},
      {"strictdate", Kind::strict_date},
      {"exception", Kind::exception},
      {"exit", Kind::exit_process},
  }};
  // These kinds take their argument unchecked as text: "exception:Disk full" gives the text "Disk
  // full", and a missing argument gives an empty one.
  for (const auto& [name, plain_kind] : plain) {
    if (kind != name) continue;
    failure.kind = plain_kind;
    failure.text = widen(argument);
    return failure;
  }
  if (kind == "hresult" || kind == "lookup") {
    const std::optional<HRESULT> code = parse_hresult(argument);
    if (!code) return std::nullopt;
    failure.kind = kind == "hresult" ? Kind::hresult : Kind::lookup_error;
    failure.code = *code;
    return failure;
  }
  if (kind == "delay") {
    // Long enough for a test to stop the client in the call; past a minute is a mistake.
    const std::string digits(argument);
    char* end = nullptr;
    const unsigned long milliseconds = std::strtoul(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || milliseconds > 60000) return std::nullopt;
    failure.kind = Kind::delay;
    failure.milliseconds = static_cast<unsigned>(milliseconds);
    return failure;
  }
  return std::nullopt;
}

// Splits a trailing "@N" (N > 0) off the rule's value.
int split_call_number(std::string_view& value) {
  // The last '@' counts, and only if digits alone follow it: "exception:a@b@3" yields 3 and leaves
  // "exception:a@b", while "exception:a@b" stays whole and yields 0, meaning every call.
  const std::size_t at = value.rfind('@');
  if (at == std::string_view::npos || at + 1 == value.size()) return 0;
  int number = 0;
  for (const char c : value.substr(at + 1)) {
    // Checking the size before multiplying keeps the number at 1000009 or below, so the int cannot
    // overflow.
    if (c < '0' || c > '9' || number > 100000) return 0;
    number = number * 10 + (c - '0');
  }
  value = value.substr(0, at);
  return number;
}

}  // namespace

std::wstring widen(std::string_view text) {
  std::wstring wide;
  // Without the unsigned step a signed char such as 0xE9 would be sign-extended to 0xFFE9 instead
  // of becoming 0x00E9.
  for (const char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

std::wstring lower_ascii(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return lower;
}

FailurePlan FailurePlan::parse(std::string_view rules_text) {
  FailurePlan plan;
  while (!rules_text.empty()) {
    const std::size_t semicolon = rules_text.find(';');
    const std::string_view rule = rules_text.substr(0, semicolon);
    rules_text =
        semicolon == std::string_view::npos ? std::string_view() : rules_text.substr(semicolon + 1);
    if (rule.empty()) continue;
    const std::size_t equals = rule.find('=');
    std::string_view value =
        equals == std::string_view::npos ? std::string_view() : rule.substr(equals + 1);
    const int only_call = split_call_number(value);
    std::optional<Failure> failure = parse_failure(value);
    if (equals == 0 || equals == std::string_view::npos || !failure) {
      // Only the value view was shortened above, so the error shows the rule in full, with its
      // "@N".
      plan.errors_.emplace_back(rule);
      continue;
    }
    failure->only_call = only_call;
    plan.rules_.emplace_back(lower_ascii(widen(rule.substr(0, equals))), *failure);
  }
  return plan;
}

std::optional<Failure> FailurePlan::find(std::wstring_view member, int call) const {
  const std::wstring key = lower_ascii(member);
  for (const auto& [name, failure] : rules_) {
    // The first fitting rule wins, so order matters: with "Login=sfalse@2;Login=unknown" the
    // second call gets sfalse and the others unknown; the other way round, sfalse would never be
    // reached.
    if (name == key && (failure.only_call == 0 || failure.only_call == call)) return failure;
  }
  return std::nullopt;
}

// A member not seen before starts from a zero entry, so its first call is number 1, as find()
// expects.
int CallCounter::next(std::wstring_view member) { return ++counts_[lower_ascii(member)]; }

}  // namespace standin
