#include "automation_call.h"

#include <windows.h>

#include <oleauto.h>

#include <array>
#include <string>
#include <vector>

#include "bstr.h"
#include "ole_errors.h"

namespace groupware {
namespace {

// A member name in UTF-16 for the lookup; a short one (every name the calls use) stays on
// the stack, since a name is converted for every call.
class WideName {
 public:
  explicit WideName(std::string_view name) {
    const int length = static_cast<int>(name.size());
    if (name.size() < short_.size()) {
      // Never more UTF-16 units than bytes.
      const int wide_length =
          name.empty() ? 0
                       : MultiByteToWideChar(CP_ACP, 0, name.data(), length, short_.data(), length);
      short_[static_cast<std::size_t>(wide_length)] = L'\0';
      text_ = short_.data();
    } else {
      long_ = ansi_to_wide(name);
      text_ = long_.data();
    }
  }
  WideName(const WideName&) = delete;
  WideName& operator=(const WideName&) = delete;

  LPOLESTR get() noexcept { return text_; }

 private:
  std::array<wchar_t, 64> short_{};
  std::wstring long_;
  LPOLESTR text_ = nullptr;
};

DISPID look_up(IDispatch& object, std::string_view name) {
  WideName wide_name(name);
  LPOLESTR names[] = {wide_name.get()};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = object.GetIDsOfNames(IID_NULL, names, 1, GetThreadLocale(), &id);
  if (hr == DISP_E_UNKNOWNNAME) raise_unknown_member(name);
  if (FAILED(hr)) raise_sys_error(hr);
  return id;
}

// The one place where a text's encoding decides its conversion: a record read from a UTF-8
// export goes to the server as UTF-8, everything else through the ANSI code page.
UINT code_page_of(const CallArgument& argument) {
  return argument.encoding() == conversion::TextEncoding::utf8 ? CP_UTF8 : CP_ACP;
}

WORD invocation_flags(MemberKind kind, std::size_t argument_count, bool wants_result) {
  if (kind == MemberKind::property_put) return DISPATCH_PROPERTYPUT;
  if (argument_count == 0 && wants_result) return DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  return DISPATCH_METHOD;
}

// The arguments as a DISPPARAMS block, last argument first; owns every BSTR made for them.
// Up to two arguments (every call the Solvane calls make) are kept without an allocation.
class ParameterBlock {
 public:
  ParameterBlock(std::span<const CallArgument> arguments, MemberKind kind)
      : arguments_(arguments), strings_(short_strings_.data()), values_(short_values_.data()) {
    if (arguments.size() > short_values_.size()) {
      long_strings_.resize(arguments.size());
      long_values_.resize(arguments.size());
      strings_ = long_strings_.data();
      values_ = long_values_.data();
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      fill(values_[arguments.size() - 1 - i], arguments[i], strings_[i]);
    }
    params_.rgvarg = arguments.empty() ? nullptr : values_;
    params_.cArgs = static_cast<UINT>(arguments.size());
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
        assign_bstr_to_8bit(strings_[i].get(), *variable, code_page_of(arguments_[i]));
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
        string = Bstr::from_8bit(argument.text(), code_page_of(argument));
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
  // Sized once: by-reference slots point into them.
  std::array<Bstr, 2> short_strings_;
  std::array<VARIANTARG, 2> short_values_{};
  std::vector<Bstr> long_strings_;
  std::vector<VARIANTARG> long_values_;
  Bstr* strings_;
  VARIANTARG* values_;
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
