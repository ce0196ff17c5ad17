/*
 * Forwards Login and notes its outcome; a throw leaves it failed.
 */
#include "watched_groupware.h"

namespace cli {

void WatchedGroupware::Login() {
  login_ = LoginState::failed;
  server_.Login();
  login_ = LoginState::succeeded;
}

}  // namespace cli
