#pragma once

#include "fieldtyp.h"

namespace conversion {

// The run's only way to the groupware server. The implementation owns the run-wide
// references SessionObj, AccountObj and CalendarObj. Every operation raises an
// EOleError (or a type derived from it) on failure.
class Groupware {
 public:
  virtual ~Groupware() = default;

  // SessionObj := a new session object; on failure SessionObj keeps what it held.
  virtual void CreateSession() = 0;
  virtual void Login() = 0;
  // AccountObj := SessionObj.RootAccount, then CalendarObj := AccountObj.Calendar.
  virtual void OpenCalendar() = 0;
  // Creates one appointment in CalendarObj from the record. Texts are passed to the server
  // by reference, so the record holds what the server left in them afterwards.
  virtual void PostToSV(fieldtyp& record) = 0;
  // Releases CalendarObj, AccountObj and SessionObj, in that order. Never raises.
  virtual void Release() noexcept = 0;
};

}  // namespace conversion
