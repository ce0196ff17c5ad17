#pragma once

#include <string>

namespace conversion {

// The default error box's text: a full stop is appended when the message is not empty and
// its last byte, taken unsigned, lies above '.' (letters, digits, '?', ':' and 8-bit text).
std::string with_full_stop(std::string message);

}  // namespace conversion
