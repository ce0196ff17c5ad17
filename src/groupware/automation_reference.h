#pragma once

#include <windows.h>

#include <oaidl.h>

#include "dispatch_ref.h"

namespace groupware {

// An automation reference: a VARIANT that is empty or holds what a call returned, usually
// one counted IDispatch. Storing into it or clearing it releases what it held.
class AutomationReference {
 public:
  AutomationReference() noexcept;
  AutomationReference(const AutomationReference&) = delete;
  AutomationReference& operator=(const AutomationReference&) = delete;
  ~AutomationReference();

  // Keeps `object` (a reference of its own), releasing what was held.
  void store(DispatchRef object) noexcept;
  void clear() noexcept;
  // The object that a call goes through: a VT_DISPATCH's, or a VT_DISPATCH | VT_BYREF's
  // target; null for every other content, a null pointer included.
  IDispatch* object() const noexcept;
  VARTYPE type() const noexcept { return value_.vt; }
  // For Invoke to fill in; must be cleared first.
  VARIANT* result_slot() noexcept { return &value_; }

 private:
  VARIANT value_;
};

}  // namespace groupware
