#include "automation_call.h"

#include <windows.h>

#include <oleauto.h>

#include <string>
#include <vector>

#include "bstr.h"
#include "ole_errors.h"

namespace groupware {
namespace {

DISPID look_up(IDispatch& object, std::string_view name) {
  std::wstring wide_name = ansi_to_wide(name);
  LPOLESTR names[] = {wide_name.data()};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = object.GetIDsOfNames(IID_NULL, names, 1, GetThreadLocale(), &id);
  if (hr == DISP_E_UNKNOWNNAME) raise_unknown_member(name);
  if (FAILED(hr)) raise_sys_error(hr);
  return id;
}

WORD invocation_flags(MemberKind kind, std::size_t argument_count, bool wants_result) {
  if (kind == MemberKind::property_put) return DISPATCH_PROPERTYPUT;
  if (argument_count == 0 && wants_result) return DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  return DISPATCH_METHOD;
}

// The arguments as a DISPPARAMS block, last argument first; owns every BSTR made for them.
class ParameterBlock {
 public:
  ParameterBlock(std::span<const CallArgument> arguments, MemberKind kind)
      : arguments_(arguments), strings_(arguments.size()), values_(arguments.size()) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      fill(values_[arguments.size() - 1 - i], arguments[i], strings_[i]);
    }
    params_.rgvarg = values_.empty() ? nullptr : values_.data();
    params_.cArgs = static_cast<UINT>(values_.size());
    if (kind == MemberKind::property_put) {
      params_.rgdispidNamedArgs = &property_put_id_;
      params_.cNamedArgs = 1;
    }
  }
  ParameterBlock(const ParameterBlock&) = delete;
  ParameterBlock& operator=(const ParameterBlock&) = delete;

  DISPPARAMS* params() noexcept { return &params_; }

  void copy_back() const {
    for (std::size_t i = arguments_.size(); i-- > 0;) {
      if (std::string* variable = arguments_[i].variable()) {
        *variable = bstr_to_ansi(strings_[i].get());
      }
    }
  }

 private:
  static void fill(VARIANTARG& value, const CallArgument& argument, Bstr& string) {
    VariantInit(&value);
    switch (argument.kind()) {
      case CallArgument::Kind::string_value:
        string = Bstr::from_ansi(argument.text());
        value.vt = VT_BSTR;
        value.bstrVal = string.get();
        break;
      case CallArgument::Kind::string_reference:
        string = Bstr::from_ansi(argument.text());
        value.vt = VT_BSTR | VT_BYREF;
        value.pbstrVal = string.slot();
        break;
      case CallArgument::Kind::integer:
        value.vt = VT_I4;
        value.lVal = argument.integer_value();
        break;
      case CallArgument::Kind::boolean_true:
        value.vt = VT_BOOL;
        value.boolVal = VARIANT_TRUE;
        break;
    }
  }

  std::span<const CallArgument> arguments_;
  std::vector<Bstr> strings_;  // sized once: by-reference slots point into it
  std::vector<VARIANTARG> values_;
  DISPID property_put_id_ = DISPID_PROPERTYPUT;
  DISPPARAMS params_{};
};

// The server's exception record; its strings are freed whatever happens.
class ExceptionRecord {
 public:
  ExceptionRecord() noexcept = default;
  ExceptionRecord(const ExceptionRecord&) = delete;
  ExceptionRecord& operator=(const ExceptionRecord&) = delete;
  ~ExceptionRecord() {
    SysFreeString(info_.bstrSource);
    SysFreeString(info_.bstrDescription);
    SysFreeString(info_.bstrHelpFile);
  }
  EXCEPINFO* get() noexcept { return &info_; }

 private:
  EXCEPINFO info_{};
};

}  // namespace

void call_member(const AutomationReference& target, std::string_view name, MemberKind kind,
                 std::span<const CallArgument> arguments, AutomationReference* result) {
  // Held for the call, so that emptying `result` cannot free the object being called.
  const DispatchRef object = DispatchRef::share(target.object());
  if (object.get() == nullptr) raise_no_object();
  const DISPID id = look_up(*object.get(), name);
  if (result != nullptr) result->clear();

  ParameterBlock block(arguments, kind);
  ExceptionRecord exception;
  const HRESULT hr = object.get()->Invoke(
      id, IID_NULL, 0, invocation_flags(kind, arguments.size(), result != nullptr), block.params(),
      result != nullptr ? result->result_slot() : nullptr, exception.get(), nullptr);
  if (hr != S_OK) {
    if (result != nullptr) result->clear();
    if (hr == DISP_E_EXCEPTION) raise_exception(*exception.get());
    raise_sys_error(hr);
  }
  block.copy_back();
}

}  // namespace groupware
