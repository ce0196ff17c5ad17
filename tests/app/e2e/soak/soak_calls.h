#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fieldtyp.h"

namespace soak {

// One call of a member in a run: the appointment it belongs to (0-based; -1 before the first)
// and, for a text put, the text as the stand-in receives it.
struct MemberCall {
  int appointment = -1;
  std::wstring text;
};

// The calls that one run of an export makes, by member, in their order: the account and the
// calendar once, then for each appointment `Messages`, `Add` and its puts.
using RunCalls = std::map<std::string, std::vector<MemberCall>, std::less<>>;
RunCalls run_calls(const std::vector<conversion::fieldtyp>& records);

// A text as the program passes it: converted from the system code page.
std::wstring from_system_code_page(std::string_view bytes);

}  // namespace soak
