#pragma once

#include <windows.h>

#include "layout.h"

namespace app {

// The window's own scroll bars: shown only while its client area is smaller than the
// controls' reach (a window clamped to the work area, or made small by the user), so that
// every control can still be brought into view.
class FormScroller {
 public:
  void set_extent(const Extent& extent) noexcept { extent_ = extent; }
  // After the client area changed: the bars show what does not fit, and the controls move
  // back when the area grew.
  void fit(HWND form);
  // WM_HSCROLL (SB_HORZ) or WM_VSCROLL (SB_VERT) from the window's own bars.
  void scroll(HWND form, int bar, WPARAM request, int line);

 private:
  void follow_position(HWND form, int bar);

  Extent extent_;
  POINT offset_{};        // how far the controls are scrolled
  bool fitting_ = false;  // a bar shown or hidden while fitting resizes the client area again
};

}  // namespace app
