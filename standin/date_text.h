#pragma once

#include <string_view>

namespace standin {

// Whether a text is a date as the switch "strictdate" accepts it: "M/D/Y H:M" with a real
// month, day, hour and minute. On its own, so that a test can tell which puts the switch fails.
bool is_valid_date_text(std::wstring_view text);

}  // namespace standin
