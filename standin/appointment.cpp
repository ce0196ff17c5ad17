/*
 * Keeps the values that a client puts on one appointment and gives them back on a get. Invoke in
 * the base class turns a DISPID into the index used here, and that index picks the name, the kept
 * type and the value alike. The destructor journals the values and hands them to the tally before
 * it frees them.
 */
#include "appointment.h"

#include <oleauto.h>

#include "journal.h"
#include "object_registry.h"
#include "tally.h"

namespace standin {
namespace {

// Member index -> the type its value is kept as.
constexpr VARTYPE PropertyTypes[] = {VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_BOOL, VT_BOOL};

// Must match PropertyTypes in order and length: the base class checks a DISPID against this list,
// while properties_ is sized by the other.
std::vector<std::wstring> members() {
  return {L"subject", L"StartDate", L"EndDate", L"BodyText", L"Personal", L"OnCalendar"};
}

}  // namespace

Appointment::Appointment(std::shared_ptr<SessionContext> context, std::wstring message_class,
                         LONG kind)
    : DispatchObject("Appointment", members(), std::move(context)),
      message_class_(std::move(message_class)),
      kind_(kind),
      properties_(std::size(PropertyTypes)) {
  for (VARIANT& value : properties_) VariantInit(&value);
  add_detach_hook(this, [this] { journal_line(describe_properties() + " alive"); });
}

Appointment::~Appointment() {
  if (journaling()) journal_line(describe_properties());
  tally_appointment(properties_);
  for (VARIANT& value : properties_) VariantClear(&value);
}

HRESULT Appointment::invoke_member(std::size_t index, WORD flags, const DISPPARAMS& params,
                                   VARIANT* result, EXCEPINFO*) {
  VARIANT& property = properties_[index];
  if (is_put(flags, params)) {
    VARIANT value;
    VariantInit(&value);
    // Converted into a separate value first, so that a put that fails leaves the old property as
    // it was.
    const HRESULT hr = VariantChangeType(&value, &argument(params, 0), 0, PropertyTypes[index]);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    VariantClear(&property);
    property = value;  // takes over what the conversion made
    return S_OK;
  }
  if ((flags & DISPATCH_PROPERTYGET) != 0 && params.cArgs == 0) {
    // A property not put yet reads as VT_EMPTY with S_OK. VariantCopy clears its target first, so
    // it relies on Invoke having initialised the result.
    return result != nullptr ? VariantCopy(result, &property) : S_OK;
  }
  return DISP_E_MEMBERNOTFOUND;
}

std::string Appointment::describe_properties() const {
  std::string line = "appointment " + name() + " class=" + quoted(message_class_) +
                     " kind=" + std::to_string(kind_);
  const std::vector<std::wstring> names = members();
  for (std::size_t i = 0; i < properties_.size(); ++i) {
    if (properties_[i].vt == VT_EMPTY) continue;
    line += " " + narrow(names[i]) + "=" + describe(properties_[i]);
  }
  return line;
}

}  // namespace standin
