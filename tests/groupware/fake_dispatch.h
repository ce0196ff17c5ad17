#pragma once

#include <windows.h>

#include <oaidl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace groupware_test {

// What a fake saw of one Invoke.
struct SeenCall {
  std::string member;
  WORD flags = 0;
  LCID locale = 0;
  std::vector<std::string> arguments;  // as the caller meant them: first argument first
  std::vector<DISPID> named;
  bool result_given = false;
  std::string result_before;  // the result variant as Invoke found it
  bool exception_given = false;
  bool argument_error_given = false;
  bool iid_null = false;
};

// A member's behaviour: fills the result or the exception record, returns the HRESULT.
using MemberBehaviour = std::function<HRESULT(DISPPARAMS& params, VARIANT* result, EXCEPINFO*)>;

// A scripted IDispatch that records lookups, invocations and releases into a shared event
// list ("lookup Fake.Name lcid=..", "invoke Fake.Name", "released Fake"). The test owns it;
// references are only counted.
class FakeDispatch : public IDispatch {
 public:
  FakeDispatch(std::string label, std::shared_ptr<std::vector<std::string>> events)
      : label_(std::move(label)), events_(std::move(events)) {}
  virtual ~FakeDispatch() = default;

  // Answers `name` (exactly as spelled) with `behaviour` from now on; other names are unknown.
  void on(const std::string& name, MemberBehaviour behaviour);
  // The lookup of `name` answers `hr` instead.
  void fail_lookup(const std::string& name, HRESULT hr) { lookup_failures_[name] = hr; }

  ULONG references() const noexcept { return references_; }
  const std::vector<SeenCall>& calls() const noexcept { return calls_; }
  std::vector<LCID> lookup_locales() const { return lookup_locales_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument_error) override;

 private:
  std::string label_;
  std::shared_ptr<std::vector<std::string>> events_;
  std::vector<std::pair<std::string, MemberBehaviour>> members_;
  std::map<std::string, HRESULT> lookup_failures_;
  std::vector<SeenCall> calls_;
  std::vector<LCID> lookup_locales_;
  ULONG references_ = 0;
};

// "TYPE:value" of a VARIANT, e.g. I4:3, BOOL:-1, BSTR:"x", BYREF|BSTR:"x"; non-ASCII as \u.
std::string describe(const VARIANT& value);

// Behaviours.
MemberBehaviour returns_nothing();
// Hands out a counted reference to `object`.
MemberBehaviour returns_object(IDispatch* object);
MemberBehaviour returns_hresult(HRESULT hr);
MemberBehaviour raises(HRESULT scode, const wchar_t* description, const wchar_t* source = L"",
                       const wchar_t* help_file = L"", DWORD help_context = 0);

}  // namespace groupware_test
