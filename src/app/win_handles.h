#pragma once

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <tuple>
#include <type_traits>

namespace app {

// Owners for the GDI and shell objects the window makes; each frees its object once.
struct FontDeleter {
  void operator()(HFONT font) const noexcept { DeleteObject(font); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

struct ImageListDeleter {
  void operator()(HIMAGELIST list) const noexcept { ImageList_Destroy(list); }
};
using ImageListHandle = std::unique_ptr<std::remove_pointer_t<HIMAGELIST>, ImageListDeleter>;

struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const noexcept { DeleteObject(bitmap); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

struct WindowDeleter {
  void operator()(HWND window) const noexcept { DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

// The application icon on a window's caption and task-bar entry, in both system sizes.
inline void set_window_icons(HWND window, HINSTANCE instance) {
  for (const auto& [kind, metric_x, metric_y] :
       {std::tuple{ICON_BIG, SM_CXICON, SM_CYICON},
        std::tuple{ICON_SMALL, SM_CXSMICON, SM_CYSMICON}}) {
    const HANDLE icon = LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(metric_x),
                                   GetSystemMetrics(metric_y), LR_SHARED);
    SendMessageA(window, WM_SETICON, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(icon));
  }
}

// A screen device context for measuring text, released on scope exit.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() { ReleaseDC(nullptr, dc_); }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const noexcept { return dc_; }

 private:
  HDC dc_;
};

// A memory device context compatible with the screen, deleted on scope exit.
class MemoryDc {
 public:
  MemoryDc() : dc_(CreateCompatibleDC(nullptr)) {}
  ~MemoryDc() { DeleteDC(dc_); }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC get() const noexcept { return dc_; }

 private:
  HDC dc_;
};

// Selects an object into a device context for the scope, then puts the old one back.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~SelectedObject() { SelectObject(dc_, old_); }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace app
