#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "groupware.h"
#include "ole_error.h"

namespace conversion::fakes {

// A groupware server that writes its calls into a log ("groupware:Login", ...), keeps the
// records it was given, and raises where it is told to.
class FakeGroupware : public Groupware {
 public:
  // `log` may be the host's call list, so that one list shows the order of both.
  explicit FakeGroupware(std::vector<std::string>& log) : log_(log) {}

  // Raises at the `nth` (1-based) call of `member`: CreateSession, Login, OpenCalendar or
  // PostToSV.
  void fail(std::string member, std::function<void()> raise, int nth = 1) {
    fail_member_ = std::move(member);
    fail_nth_ = nth;
    fail_count_ = 0;
    raise_ = std::move(raise);
  }

  void CreateSession() override { call("CreateSession"); }
  void Login() override { call("Login"); }
  void OpenCalendar() override { call("OpenCalendar"); }
  void PostToSV(fieldtyp& record) override {
    call("PostToSV");
    posted.push_back(record);
  }
  void Release() noexcept override {
    log_.push_back("groupware:Release");
    if (on_release) on_release();
  }

  std::vector<fieldtyp> posted;
  std::function<void()> on_release;

 private:
  void call(const std::string& member) {
    log_.push_back("groupware:" + member);
    if (member == fail_member_ && ++fail_count_ == fail_nth_ && raise_) raise_();
  }

  std::vector<std::string>& log_;
  std::string fail_member_;
  int fail_nth_ = 0;
  int fail_count_ = 0;
  std::function<void()> raise_;
};

// The three kinds of automation failure, ready to be raised.
inline void raise_ole_error() {
  throw EOleError("Method 'Login' not supported by automation object");
}
inline void raise_ole_sys_error() {
  throw EOleSysError("Class not registered", static_cast<std::int32_t>(0x80040154));
}
inline void raise_ole_exception() {
  throw EOleException("The date is not valid", static_cast<std::int32_t>(0x80020009), "Solvane", "",
                      0);
}

}  // namespace conversion::fakes
