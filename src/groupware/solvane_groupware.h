#pragma once

#include <functional>
#include <string>

#include "automation_reference.h"
#include "dispatch_ref.h"
#include "groupware.h"

namespace groupware {

// The Solvane calls: session, login, calendar and one appointment per record, all made
// late-bound through IDispatch. Needs COM initialised on the calling thread.
class SolvaneGroupware : public conversion::Groupware {
 public:
  // Makes a new session object; raises conversion::EOleError (or a derived type).
  using SessionFactory = std::function<DispatchRef()>;

  explicit SolvaneGroupware(std::string prog_id = "KestrumGroupWareSession");
  explicit SolvaneGroupware(SessionFactory make_session);
  SolvaneGroupware(const SolvaneGroupware&) = delete;
  SolvaneGroupware& operator=(const SolvaneGroupware&) = delete;
  ~SolvaneGroupware() override;

  void CreateSession() override;
  void Login() override;
  void OpenCalendar() override;
  void PostToSV(conversion::fieldtyp& record) override;
  void Release() noexcept override;

  const AutomationReference& session_obj() const noexcept { return SessionObj; }
  const AutomationReference& account_obj() const noexcept { return AccountObj; }
  const AutomationReference& calendar_obj() const noexcept { return CalendarObj; }

 private:
  SessionFactory make_session_;
  AutomationReference SessionObj;
  AutomationReference AccountObj;
  AutomationReference CalendarObj;
};

}  // namespace groupware
