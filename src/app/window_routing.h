#pragma once

#include <windows.h>

namespace app {

// The window procedure of a window class whose windows each belong to one C++ object: the
// object is given to CreateWindowEx as its creation parameter, and every message from
// WM_NCCREATE on goes to its handle_message.
template <typename Owner>
LRESULT CALLBACK route_to_owner(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(l);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (owner == nullptr) return DefWindowProcA(window, message, w, l);
  return owner->handle_message(window, message, w, l);
}

}  // namespace app
