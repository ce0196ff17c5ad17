#pragma once

#include <objbase.h>

namespace groupware {

// COM for the window's thread as a single-threaded apartment. A failure is not reported:
// the automation calls then fail on their own. Uninitialises only what it initialised.
class ComApartment {
 public:
  ComApartment() : initialised_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComApartment() {
    if (initialised_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;
};

}  // namespace groupware
