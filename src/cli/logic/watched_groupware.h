#pragma once

#include "groupware.h"

namespace cli {

// The server, with a note of how far the session got, which decides the program's exit code.
class WatchedGroupware : public conversion::Groupware {
 public:
  enum class LoginState { not_tried, failed, succeeded };

  explicit WatchedGroupware(conversion::Groupware& server) : server_(server) {}

  void CreateSession() override { server_.CreateSession(); }
  void Login() override;
  void OpenCalendar() override { server_.OpenCalendar(); }
  void PostToSV(conversion::fieldtyp& record) override { server_.PostToSV(record); }
  void Release() noexcept override { server_.Release(); }

  LoginState login_state() const noexcept { return login_; }

 private:
  conversion::Groupware& server_;
  LoginState login_ = LoginState::not_tried;
};

}  // namespace cli
