/*
 * Appends a full stop when the message's last byte, taken as unsigned, is above '.'; an empty
 * message stays empty.
 */
#include "full_stop.h"

namespace app {

std::string with_full_stop(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    message += '.';
  }
  return message;
}

}  // namespace app
