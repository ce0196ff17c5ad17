/*
 * Forwards a session to the real server, but swallows the first posts, as many as were asked to be
 * skipped.
 */
#include "resuming_groupware.h"

namespace cli {

ResumingGroupware::ResumingGroupware(conversion::Groupware& server, std::uint64_t skip)
    : server_(server), skip_(skip) {}

void ResumingGroupware::CreateSession() { server_.CreateSession(); }

void ResumingGroupware::Login() {
  // Noted before the call, so that a Login that throws leaves it failed.
  login_ = LoginState::failed;
  server_.Login();
  login_ = LoginState::succeeded;
}

void ResumingGroupware::OpenCalendar() { server_.OpenCalendar(); }

void ResumingGroupware::PostToSV(conversion::fieldtyp& record) {
  // With a skip of 2, the third record is the first one posted.
  if (skipped_ < skip_) {
    ++skipped_;
    return;
  }
  server_.PostToSV(record);
}

void ResumingGroupware::Release() noexcept { server_.Release(); }

}  // namespace cli
