#pragma once

#include <windows.h>

#include <oaidl.h>

#include <utility>

namespace groupware {

// One counted reference to an IDispatch, or none.
class DispatchRef {
 public:
  DispatchRef() noexcept = default;
  // Takes over a reference that the caller holds (e.g. from CoCreateInstance).
  static DispatchRef adopt(IDispatch* owned) noexcept { return DispatchRef(owned); }
  // Adds a reference of its own.
  static DispatchRef share(IDispatch* object) noexcept {
    if (object != nullptr) object->AddRef();
    return DispatchRef(object);
  }

  DispatchRef(const DispatchRef& other) noexcept : object_(other.object_) {
    if (object_ != nullptr) object_->AddRef();
  }
  DispatchRef(DispatchRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  DispatchRef& operator=(DispatchRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~DispatchRef() { reset(); }

  IDispatch* get() const noexcept { return object_; }
  // Hands the reference over to the caller.
  IDispatch* detach() noexcept { return std::exchange(object_, nullptr); }
  void reset() noexcept {
    if (IDispatch* old = std::exchange(object_, nullptr)) old->Release();
  }

 private:
  explicit DispatchRef(IDispatch* owned) noexcept : object_(owned) {}
  IDispatch* object_ = nullptr;
};

}  // namespace groupware
