#pragma once

#include <windows.h>

#include <oaidl.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "failure_plan.h"

namespace standin {

// What the objects of one session share: the failures asked for, and the member call counts.
struct SessionContext {
  FailurePlan plan;
  CallCounter calls;
};

// IDispatch by hand: members found by name without regard to case, every lookup and
// invocation journaled, and the failures of the session's plan applied.
class DispatchObject : public IDispatch {
 public:
  DispatchObject(const std::string& kind, std::vector<std::wstring> members,
                 std::shared_ptr<SessionContext> context);
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;
  virtual ~DispatchObject();

  // A new object of type T holding one reference, which the caller owns.
  template <class T, class... Args>
  static IDispatch* create(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...).release();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument_error) override;

  const std::string& name() const noexcept { return name_; }

  // Hands a new object to the caller's result, or releases it when there is none.
  static void return_object(VARIANT* result, IDispatch* created);

 protected:
  // Performs the member at `index` of the member table; `params` is checked to be there.
  virtual HRESULT invoke_member(std::size_t index, WORD flags, const DISPPARAMS& params,
                                VARIANT* result, EXCEPINFO* exception) = 0;

  const std::shared_ptr<SessionContext>& context() const noexcept { return context_; }

  // The call's argument `position` (0: the first argument the caller meant).
  static VARIANTARG& argument(const DISPPARAMS& params, UINT position) {
    return params.rgvarg[params.cArgs - 1 - position];
  }
  static std::optional<std::wstring> string_argument(const VARIANTARG& value);
  static bool is_put(WORD flags, const DISPPARAMS& params);
  // Fills the exception record and returns DISP_E_EXCEPTION.
  static HRESULT raise(EXCEPINFO* exception, HRESULT scode, std::wstring_view description);

 private:
  HRESULT apply(const Failure& failure, std::size_t index, WORD flags, const DISPPARAMS& params,
                VARIANT* result, EXCEPINFO* exception);

  ULONG references_ = 1;
  std::string name_;
  std::vector<std::wstring> members_;
  std::shared_ptr<SessionContext> context_;
  std::map<DISPID, Failure> armed_;  // looked up for a failing call, applied at its Invoke
};

}  // namespace standin
