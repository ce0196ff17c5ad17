#include "dispatch_object.h"

#include <oleauto.h>

#include "date_text.h"
#include "journal.h"
#include "object_registry.h"

namespace standin {
namespace {

// The exit code of a process ended by the failure switch "exit".
constexpr UINT ExitSwitchCode = 3;

std::string describe_arguments(const DISPPARAMS& params) {
  std::string out = "named=[";
  for (UINT i = 0; i < params.cNamedArgs; ++i) {
    out += (i == 0 ? "" : ",") + std::to_string(params.rgdispidNamedArgs[i]);
  }
  out += "] args=[";
  for (UINT i = 0; i < params.cArgs; ++i) {
    // COM passes arguments last first, so they are read from the end: of three, rgvarg[2] is
    // written first.
    out += (i == 0 ? "" : ",") + describe(params.rgvarg[params.cArgs - 1 - i]);
  }
  return out + "]";
}

}  // namespace

DispatchObject::DispatchObject(const std::string& kind, std::vector<std::wstring> members,
                               std::shared_ptr<SessionContext> context)
    : name_(register_object(this, kind)),
      members_(std::move(members)),
      context_(std::move(context)) {
  if (journaling()) journal_line("create " + name_ + " live=" + std::to_string(live_objects()));
}

DispatchObject::~DispatchObject() {
  unregister_object(this);
  if (journaling()) journal_line("release " + name_ + " live=" + std::to_string(live_objects()));
}

HRESULT DispatchObject::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG DispatchObject::AddRef() { return ++references_; }

ULONG DispatchObject::Release() {
  // Kept in a local, because the member is gone once the block below has deleted the object.
  const ULONG left = --references_;
  if (left == 0) {
    const std::unique_ptr<DispatchObject> last_reference_owns(this);
  }
  return left;
}

// Reports that there is no type information, so a client has to find members through
// GetIDsOfNames.
HRESULT DispatchObject::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT DispatchObject::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                      DISPID* ids) {
  if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
  const std::wstring_view member = names[0] != nullptr ? names[0] : L"";
  HRESULT hr = S_OK;
  // The plan is asked before the iid and the name are checked, so a lookup that is refused below
  // goes through the call counter too.
  const std::optional<Failure> failure = context_->plan.find(member, context_->calls.next(member));
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (!IsEqualIID(iid, IID_NULL)) {
    hr = DISP_E_UNKNOWNINTERFACE;
  } else if (failure && failure->kind == Failure::Kind::unknown_name) {
    hr = DISP_E_UNKNOWNNAME;
  } else if (failure && failure->kind == Failure::Kind::lookup_error) {
    hr = failure->code;
  } else {
    hr = DISP_E_UNKNOWNNAME;
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (lower_ascii(members_[i]) != lower_ascii(member)) continue;
      // A DISPID is the member's index plus one, because 0 is DISPID_VALUE; Invoke takes the one
      // off again.
      ids[0] = static_cast<DISPID>(i + 1);
      // Further names would be argument names, and none are known here: the call fails as a whole,
      // though the member's own DISPID is filled in.
      hr = count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      // Stored per DISPID, so a later failure for the same member replaces one not used yet, while
      // a lookup without a failure leaves it armed.
      if (failure) armed_[ids[0]] = *failure;
    }
  }
  if (journaling()) {
    journal_line("lookup " + name_ + " " + quoted(member) + " lcid=" + std::to_string(locale) +
                 " names=" + std::to_string(count) + " -> " + describe_hresult(hr) +
                 " dispid=" + std::to_string(ids[0]));
  }
  return hr;
}

HRESULT DispatchObject::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* exception, UINT* argument_error) {
  if (argument_error != nullptr) *argument_error = 0;
  // Initialised, not cleared: a value the caller left in the result is not freed. The failure
  // kinds that set no result rely on this to return VT_EMPTY.
  if (result != nullptr) VariantInit(result);
  if (id < 1 || static_cast<std::size_t>(id) > members_.size()) return DISP_E_MEMBERNOTFOUND;
  if (params == nullptr) return E_INVALIDARG;
  const std::size_t index = static_cast<std::size_t>(id) - 1;
  // The arguments as they came in: a by-reference argument may be changed by the call.
  const bool journaled = journaling();
  std::string line;
  if (journaled) {
    line = "invoke " + name_ + " " + narrow(members_[index]) + " dispid=" + std::to_string(id) +
           " lcid=" + std::to_string(locale) + " flags=" + describe_flags(flags) +
           " argc=" + std::to_string(params->cArgs) + " " + describe_arguments(*params);
  }

  HRESULT hr = S_OK;
  if (!IsEqualIID(iid, IID_NULL)) {
    hr = DISP_E_UNKNOWNINTERFACE;
  } else if (const auto armed = armed_.find(id); armed != armed_.end()) {
    // Copied, because erasing the entry destroys it. It is erased before it is carried out, so it
    // strikes one Invoke only.
    const Failure failure = armed->second;
    armed_.erase(armed);
    if (failure.kind == Failure::Kind::exit_process) {
      // Written ahead of the end, because TerminateProcess runs neither destructors nor the DLL's
      // detach code.
      journal_line(line + " -> exit");
      run_exit_switch_hook();
      TerminateProcess(GetCurrentProcess(), ExitSwitchCode);
    }
    hr = apply(failure, index, flags, *params, result, exception);
  } else {
    hr = invoke_member(index, flags, *params, result, exception);
  }
  if (!journaled) return hr;
  line += " -> " + describe_hresult(hr);
  if (hr == DISP_E_EXCEPTION && exception != nullptr) {
    line += " exception=" + quoted(exception->bstrDescription);
  }
  if (result != nullptr && hr == S_OK) line += " result=" + describe(*result);
  journal_line(line);
  return hr;
}

HRESULT DispatchObject::apply(const Failure& failure, std::size_t index, WORD flags,
                              const DISPPARAMS& params, VARIANT* result, EXCEPINFO* exception) {
  switch (failure.kind) {
    case Failure::Kind::exception:
      return raise(exception, E_FAIL, failure.text);
    case Failure::Kind::s_false:
      return S_FALSE;
    case Failure::Kind::hresult:
      return failure.code;
    case Failure::Kind::i4_result:
      if (result != nullptr) {
        result->vt = VT_I4;
        result->lVal = 42;
      }
      return S_OK;
    // The member is not invoked, so a put answered this way reports success but stores nothing.
    case Failure::Kind::empty_result:
      return S_OK;
    case Failure::Kind::null_result:
      if (result != nullptr) {
        result->vt = VT_DISPATCH;
        result->pdispVal = nullptr;
      }
      return S_OK;
    case Failure::Kind::strict_date: {
      // Only a put of a string is checked; a get, or a put of another type, goes on to the member
      // as usual.
      const std::optional<std::wstring> text =
          is_put(flags, params) ? string_argument(argument(params, 0)) : std::nullopt;
      if (text && !is_valid_date_text(*text)) {
        return raise(exception, DISP_E_TYPEMISMATCH, L"The date \"" + *text + L"\" is not valid.");
      }
      return invoke_member(index, flags, params, result, exception);
    }
    case Failure::Kind::delay:
      // Only holds the call up; the member is then invoked below.
      Sleep(failure.milliseconds);
      break;
    // The two lookup kinds are dealt with in GetIDsOfNames and never armed, and Invoke handles the
    // exit itself before it calls apply().
    case Failure::Kind::unknown_name:
    case Failure::Kind::lookup_error:
    case Failure::Kind::exit_process:
      break;
  }
  return invoke_member(index, flags, params, result, exception);
}

std::optional<std::wstring> DispatchObject::string_argument(const VARIANTARG& value) {
  BSTR text = nullptr;
  if (value.vt == VT_BSTR) {
    text = value.bstrVal;
  } else if (value.vt == (VT_BSTR | VT_BYREF) && value.pbstrVal != nullptr) {
    text = *value.pbstrVal;
  } else {
    return std::nullopt;
  }
  // A null BSTR counts as an empty string, for which SysStringLen gives 0. Taking the length from
  // the BSTR keeps characters after an embedded null.
  return std::wstring(text == nullptr ? L"" : text, SysStringLen(text));
}

// By COM's convention the new value of a property put is a named argument with the DISPID
// DISPID_PROPERTYPUT; without that name the call is not taken for a put.
bool DispatchObject::is_put(WORD flags, const DISPPARAMS& params) {
  return (flags & DISPATCH_PROPERTYPUT) != 0 && params.cArgs == 1 && params.cNamedArgs == 1 &&
         params.rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
}

// The scode travels only inside the EXCEPINFO, while the call itself returns DISP_E_EXCEPTION: a
// bad date gives DISP_E_TYPEMISMATCH there. The caller owns the two strings and has to free them.
HRESULT DispatchObject::raise(EXCEPINFO* exception, HRESULT scode, std::wstring_view description) {
  if (exception != nullptr) {
    *exception = EXCEPINFO{};
    exception->bstrSource = SysAllocString(L"Solvane stand-in");
    exception->bstrDescription =
        SysAllocStringLen(description.data(), static_cast<UINT>(description.size()));
    exception->scode = scode;
  }
  return DISP_E_EXCEPTION;
}

// Takes over the caller's reference to the created object: it passes to the result or, where there
// is none, is released so that the object does not leak.
void DispatchObject::return_object(VARIANT* result, IDispatch* created) {
  if (result == nullptr) {
    created->Release();
    return;
  }
  result->vt = VT_DISPATCH;
  result->pdispVal = created;
}

}  // namespace standin
