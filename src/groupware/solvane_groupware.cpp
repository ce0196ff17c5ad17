/*
 * Posts appointments through a chain of objects, each obtained by a call on the one before:
 * session, account, calendar, messages, appointment. CreateSession must come before Login and
 * OpenCalendar, and OpenCalendar before PostToSV. The first three references stay in the object
 * and serve every posting, while the last two are fetched anew for each record.
 */
#include "solvane_groupware.h"

#include <utility>

#include "automation_call.h"
#include "create_object.h"

namespace groupware {
namespace {

// Kept with room for 40 characters; each posting makes its string from it.
constexpr char MessageClass[41] = "SV.MESSAGE.APPOINTMENT";
constexpr std::int32_t AppointmentItemKind = 3;

void get_object(const AutomationReference& target, std::string_view name,
                AutomationReference& result) {
  call_member(target, name, MemberKind::method, {}, &result);
}

void put(const AutomationReference& target, std::string_view name, CallArgument value) {
  call_member(target, name, MemberKind::property_put, std::span(&value, 1));
}

// A posting's own references, released in this order however the posting ends.
struct PostingReferences {
  AutomationReference messages;
  AutomationReference appointment;

  PostingReferences() = default;
  PostingReferences(const PostingReferences&) = delete;
  PostingReferences& operator=(const PostingReferences&) = delete;
  // Members are destroyed in reverse order of declaration, which would release the appointment
  // first; clearing by hand lets the message collection go before it.
  ~PostingReferences() {
    messages.clear();
    appointment.clear();
  }
};

}  // namespace

SolvaneGroupware::SolvaneGroupware(std::string prog_id)
    : make_session_([prog_id = std::move(prog_id)] { return create_object(prog_id); }) {}

SolvaneGroupware::SolvaneGroupware(SessionFactory make_session)
    : make_session_(std::move(make_session)) {}

SolvaneGroupware::~SolvaneGroupware() { Release(); }

// The factory runs before the store, so when it throws, the session held so far stays in place.
void SolvaneGroupware::CreateSession() { SessionObj.store(make_session_()); }

void SolvaneGroupware::Login() { call_member(SessionObj, "Login", MemberKind::method, {}); }

void SolvaneGroupware::OpenCalendar() {
  get_object(SessionObj, "RootAccount", AccountObj);
  get_object(AccountObj, "Calendar", CalendarObj);
}

void SolvaneGroupware::PostToSV(conversion::fieldtyp& record) {
  // A CallArgument keeps only a view of its text, so this string has to outlive the Add call.
  const std::string message_class(MessageClass);
  PostingReferences posting;
  get_object(CalendarObj, "Messages", posting.messages);
  const CallArgument add_arguments[] = {CallArgument::string_value(message_class),
                                        CallArgument::integer(AppointmentItemKind)};
  call_member(posting.messages, "Add", MemberKind::method, add_arguments, &posting.appointment);

  // The record's texts go in the export's encoding; the message class above is ANSI.
  const auto text = [&record](std::string& variable) {
    // Passed by reference, so each successful put may change the record's own field to what the
    // server left in it.
    return CallArgument::string_reference(variable, record.encoding);
  };
  put(posting.appointment, "subject", text(record.subject));
  put(posting.appointment, "StartDate", text(record.startdate));
  put(posting.appointment, "EndDate", text(record.enddate));
  // An empty body or a record that is not personal leaves its property unset on the new
  // appointment.
  if (!record.bodytext.empty()) put(posting.appointment, "BodyText", text(record.bodytext));
  if (record.personal) put(posting.appointment, "Personal", CallArgument::boolean_true());
  put(posting.appointment, "OnCalendar", CallArgument::boolean_true());
}

// Goes from the innermost object out to the session; on emptied references it does nothing, so the
// destructor may call it again.
void SolvaneGroupware::Release() noexcept {
  CalendarObj.clear();
  AccountObj.clear();
  SessionObj.clear();
}

}  // namespace groupware
