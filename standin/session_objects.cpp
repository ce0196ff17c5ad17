/*
 * Implements the chain of objects a client walks: Session, Account, Calendar, Messages, and
 * finally an Appointment. Each step checks the shape of the call, creates the next object and
 * hands it to the caller's result. The same session context is passed down at every step, so the
 * failure plan and call counts apply to the whole chain.
 */
#include "session_objects.h"

#include <oleauto.h>

#include "appointment.h"

namespace standin {
namespace {

constexpr WORD MethodOrGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// One accepted flag is enough, so a call sent as METHOD|PROPERTYGET passes a check for either.
// Named arguments are refused, which also keeps property puts out.
bool is_call(WORD flags, const DISPPARAMS& params, WORD accepted, UINT argument_count) {
  return (flags & accepted) != 0 && params.cArgs == argument_count && params.cNamedArgs == 0;
}

// A member that hands out a new object of type T.
template <class T>
HRESULT hand_out(WORD flags, const DISPPARAMS& params, VARIANT* result,
                 const std::shared_ptr<SessionContext>& context) {
  if (!is_call(flags, params, MethodOrGet, 0)) return DISP_E_MEMBERNOTFOUND;
  DispatchObject::return_object(result, DispatchObject::create<T>(context));
  return S_OK;
}

}  // namespace

Session::Session(std::shared_ptr<SessionContext> context)
    : DispatchObject("Session", {L"Login", L"RootAccount"}, std::move(context)) {}

HRESULT Session::invoke_member(std::size_t index, WORD flags, const DISPPARAMS& params,
                               VARIANT* result, EXCEPINFO* exception) {
  if (index == 0) {
    // A wrong call shape returns before the flag is set, so it does not log the session in.
    if (!is_call(flags, params, DISPATCH_METHOD, 0)) return DISP_E_MEMBERNOTFOUND;
    logged_in_ = true;
    return S_OK;
  }
  // Index 1, RootAccount, is all that remains here. The login check comes before the shape check,
  // so a malformed call before Login still gets the access error.
  if (!logged_in_) return raise(exception, E_ACCESSDENIED, L"The session is not logged in.");
  return hand_out<Account>(flags, params, result, context());
}

Account::Account(std::shared_ptr<SessionContext> context)
    : DispatchObject("Account", {L"Calendar"}, std::move(context)) {}

// The member table has one entry, so the index needs no look; the same holds for the two classes
// below.
HRESULT Account::invoke_member(std::size_t, WORD flags, const DISPPARAMS& params, VARIANT* result,
                               EXCEPINFO*) {
  return hand_out<Calendar>(flags, params, result, context());
}

Calendar::Calendar(std::shared_ptr<SessionContext> context)
    : DispatchObject("Calendar", {L"Messages"}, std::move(context)) {}

HRESULT Calendar::invoke_member(std::size_t, WORD flags, const DISPPARAMS& params, VARIANT* result,
                                EXCEPINFO*) {
  return hand_out<MessageCollection>(flags, params, result, context());
}

MessageCollection::MessageCollection(std::shared_ptr<SessionContext> context)
    : DispatchObject("Messages", {L"Add"}, std::move(context)) {}

HRESULT MessageCollection::invoke_member(std::size_t, WORD flags, const DISPPARAMS& params,
                                         VARIANT* result, EXCEPINFO*) {
  // The count must be settled before argument() is used, since it indexes back from the end: with
  // two arguments, position 0 is rgvarg[1] and position 1 is rgvarg[0].
  if (!is_call(flags, params, DISPATCH_METHOD, 2)) return DISP_E_BADPARAMCOUNT;
  const std::optional<std::wstring> message_class = string_argument(argument(params, 0));
  VARIANT kind;
  VariantInit(&kind);
  // Converting into a local variant leaves the caller's argument as it was and accepts other types
  // that COM can turn into a number, such as the text "1". The result is a plain VT_I4, so there
  // is nothing to clear.
  if (!message_class || FAILED(VariantChangeType(&kind, &argument(params, 1), 0, VT_I4))) {
    return DISP_E_TYPEMISMATCH;
  }
  return_object(result, create<Appointment>(context(), *message_class, kind.lVal));
  return S_OK;
}

}  // namespace standin
