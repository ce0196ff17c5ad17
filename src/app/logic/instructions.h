#pragma once

#include <string>
#include <string_view>

namespace app {

// The ten lines of the instructions memo, joined by CR LF, with the support address on line 7.
std::string instructions_text(std::string_view support_email);

}  // namespace app
