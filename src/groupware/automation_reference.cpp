/*
 * Holds one VARIANT from VariantInit to VariantClear; clearing leaves it VT_EMPTY, so clearing
 * again does nothing.
 */
#include "automation_reference.h"

#include <windows.h>

#include <oleauto.h>

namespace groupware {

AutomationReference::AutomationReference() noexcept { VariantInit(&value_); }

AutomationReference::~AutomationReference() { clear(); }

void AutomationReference::store(DispatchRef object) noexcept {
  clear();
  value_.vt = VT_DISPATCH;
  // The detach empties the parameter, so its destructor does not release the reference that the
  // VARIANT now owns.
  value_.pdispVal = object.detach();
}

void AutomationReference::clear() noexcept { VariantClear(&value_); }

IDispatch* AutomationReference::object() const noexcept {
  if (value_.vt == VT_DISPATCH) return value_.pdispVal;
  if (value_.vt == (VT_DISPATCH | VT_BYREF) && value_.ppdispVal != nullptr) {
    return *value_.ppdispVal;
  }
  return nullptr;
}

}  // namespace groupware
