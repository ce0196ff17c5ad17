#pragma once

#include <cstdint>

#include "groupware.h"

namespace cli {

// The server as a resumed run sees it: the first `skip` appointments are passed over
// without a call, everything else goes to the server. It also notes how far the session
// got, which decides the program's exit code.
class ResumingGroupware : public conversion::Groupware {
 public:
  enum class LoginState { not_tried, failed, succeeded };

  ResumingGroupware(conversion::Groupware& server, std::uint64_t skip);

  void CreateSession() override;
  void Login() override;
  void OpenCalendar() override;
  void PostToSV(conversion::fieldtyp& record) override;
  void Release() noexcept override;

  LoginState login_state() const noexcept { return login_; }
  std::uint64_t skipped() const noexcept { return skipped_; }

 private:
  conversion::Groupware& server_;
  std::uint64_t skip_;
  std::uint64_t skipped_ = 0;
  LoginState login_ = LoginState::not_tried;
};

}  // namespace cli
