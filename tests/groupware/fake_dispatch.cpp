/*
 * Plays an automation server for the tests. GetIDsOfNames turns a member's name into its position
 * in the member list plus 100, and Invoke turns that id back into the position, notes what it was
 * given and runs the scripted behaviour. A call therefore needs a lookup first. Fakes that share
 * one event list leave their lookups, invocations and last releases in it in true order, across
 * objects. The functions at the end build the usual behaviours.
 */
#include "fake_dispatch.h"

#include <oleauto.h>

#include <cstdio>

namespace groupware_test {
namespace {

std::string narrow(const wchar_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text);
  return out;
}

std::string quoted(BSTR text) {
  if (text == nullptr) return "null";
  std::string out = "\"";
  for (UINT i = 0; i < SysStringLen(text); ++i) {
    const wchar_t unit = text[i];
    if (unit >= 0x20 && unit < 0x7f) {
      out += static_cast<char>(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
      out += escaped;
    }
  }
  return out + "\"";
}

}  // namespace

std::string describe(const VARIANT& value) {
  switch (value.vt) {
    case VT_EMPTY:
      return "EMPTY";
    case VT_I4:
      return "I4:" + std::to_string(value.lVal);
    case VT_BOOL:
      return "BOOL:" + std::to_string(value.boolVal);
    case VT_BSTR:
      return "BSTR:" + quoted(value.bstrVal);
    case VT_BSTR | VT_BYREF:
      return "BYREF|BSTR:" + quoted(*value.pbstrVal);
    case VT_DISPATCH:
      return value.pdispVal == nullptr ? "DISPATCH:null" : "DISPATCH";
    default:
      return "VT:" + std::to_string(value.vt);
  }
}

// Replaces an existing behaviour in place, because ids are positions: an id looked up earlier
// stays right. A failure scripted with fail_lookup for the name is dropped.
void FakeDispatch::on(const std::string& name, MemberBehaviour behaviour) {
  lookup_failures_.erase(name);
  for (auto& [member, existing] : members_) {
    if (member == name) {
      existing = std::move(behaviour);
      return;
    }
  }
  members_.emplace_back(name, std::move(behaviour));
}

HRESULT FakeDispatch::QueryInterface(REFIID iid, void** object) {
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// Logs only the drop to zero and deletes nothing, so a fake can be handed out again afterwards.
ULONG FakeDispatch::Release() {
  if (--references_ == 0) events_->push_back("released " + label_);
  return references_;
}

HRESULT FakeDispatch::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

HRESULT FakeDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  *info = nullptr;
  return E_NOTIMPL;
}

HRESULT FakeDispatch::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                    DISPID* ids) {
  const std::string name = narrow(names[0]);
  // Noted before any check, so a failed lookup is seen as well.
  events_->push_back("lookup " + label_ + "." + name);
  lookup_locales_.push_back(locale);
  if (!IsEqualIID(iid, IID_NULL) || count != 1) return E_INVALIDARG;
  if (const auto failure = lookup_failures_.find(name); failure != lookup_failures_.end()) {
    return failure->second;
  }
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (members_[i].first == name) {
      ids[0] = static_cast<DISPID>(i + 100);
      return S_OK;
    }
  }
  ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT FakeDispatch::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* exception, UINT* argument_error) {
  const std::size_t index = static_cast<std::size_t>(id - 100);
  SeenCall seen;
  seen.member = members_.at(index).first;
  seen.flags = flags;
  seen.locale = locale;
  // COM passes arguments last first: for Add("x", 3), rgvarg[0] is 3. Walking down from cArgs - 1
  // restores the caller's order.
  for (UINT i = params->cArgs; i-- > 0;) seen.arguments.push_back(describe(params->rgvarg[i]));
  seen.named.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
  seen.result_given = result != nullptr;
  if (result != nullptr) seen.result_before = describe(*result);
  seen.exception_given = exception != nullptr;
  seen.argument_error_given = argument_error != nullptr;
  seen.iid_null = IsEqualIID(iid, IID_NULL) != FALSE;
  // Stored before the behaviour runs, so a failing call is recorded too, with by-reference texts
  // as they were sent.
  calls_.push_back(seen);
  events_->push_back("invoke " + label_ + "." + seen.member);
  return members_[index].second(*params, result, exception);
}

MemberBehaviour returns_nothing() {
  return [](DISPPARAMS&, VARIANT*, EXCEPINFO*) { return S_OK; };
}

MemberBehaviour returns_object(IDispatch* object) {
  return [object](DISPPARAMS&, VARIANT* result, EXCEPINFO*) {
    object->AddRef();
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
    return S_OK;
  };
}

MemberBehaviour returns_hresult(HRESULT hr) {
  return [hr](DISPPARAMS&, VARIANT*, EXCEPINFO*) { return hr; };
}

// Captures the pointers, not the texts, so these must outlive the behaviour, as literals do. Each
// call allocates new BSTRs, which the caller of Invoke has to free.
MemberBehaviour raises(HRESULT scode, const wchar_t* description, const wchar_t* source,
                       const wchar_t* help_file, DWORD help_context) {
  return [=](DISPPARAMS&, VARIANT*, EXCEPINFO* exception) {
    exception->scode = scode;
    exception->wCode = 1001;  // must not be read
    exception->bstrDescription = SysAllocString(description);
    exception->bstrSource = SysAllocString(source);
    exception->bstrHelpFile = SysAllocString(help_file);
    exception->dwHelpContext = help_context;
    return DISP_E_EXCEPTION;
  };
}

}  // namespace groupware_test
