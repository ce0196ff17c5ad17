/*
 * Punctuates a message by its last byte alone, so text ending in '!' or '.' stays unchanged.
 */
#include "full_stop.h"

namespace conversion {

std::string with_full_stop(std::string message) {
  // Unsigned, so that bytes from 0x80 up count as above '.'.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    message += '.';
  }
  return message;
}

}  // namespace conversion
