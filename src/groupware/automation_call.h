#pragma once

#include <span>
#include <string_view>

#include "automation_reference.h"
#include "call_argument.h"

namespace groupware {

enum class MemberKind { method, property_put };

// Calls one member late-bound, by name: looks the name up (every time), then invokes it.
// A property put takes exactly one argument. `result`, if given, is emptied after the lookup
// and before the invocation and receives the member's result; it is left empty when the
// invocation fails. Raises conversion::EOleError (or a type derived from it) on any failure,
// S_FALSE included.
void call_member(const AutomationReference& target, std::string_view name, MemberKind kind,
                 std::span<const CallArgument> arguments, AutomationReference* result = nullptr);

}  // namespace groupware
