// On a screen of another resolution the window's font has another text height, and the
// controls' positions and sizes scale by the ratio to the design height of 13 px while the
// window keeps its outer size.
#include <gtest/gtest.h>

#include <windows.h>

#include "app_process.h"
#include "e2e_paths.h"
#include "window_probe.h"

namespace e2e {
namespace {

// The prefix's screen resolution, changed for the programs started while this lives.
class ScreenResolution {
 public:
  explicit ScreenResolution(DWORD dpi) {
    RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key_, nullptr);
    DWORD size = sizeof old_;
    had_value_ = RegQueryValueExA(key_, "LogPixels", nullptr, nullptr,
                                  reinterpret_cast<BYTE*>(&old_), &size) == ERROR_SUCCESS;
    set(dpi);
  }
  ~ScreenResolution() {
    if (had_value_) {
      set(old_);
    } else {
      RegDeleteValueA(key_, "LogPixels");
    }
    RegCloseKey(key_);
  }
  ScreenResolution(const ScreenResolution&) = delete;
  ScreenResolution& operator=(const ScreenResolution&) = delete;

 private:
  void set(DWORD dpi) {
    RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                   sizeof dpi);
  }
  HKEY key_ = nullptr;
  DWORD old_ = 96;
  bool had_value_ = false;
};

// The text height of "MS Sans Serif" 8 pt at `dpi`.
int text_height_at(int dpi) {
  HDC screen = GetDC(nullptr);
  HFONT font = CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
  HGDIOBJ old = SelectObject(screen, font);
  TEXTMETRICA metrics{};
  GetTextMetricsA(screen, &metrics);
  SelectObject(screen, old);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  return metrics.tmHeight;
}

TEST(DpiTest, ControlsScaleWithTheTextHeightAt120Dpi) {
  const int height = text_height_at(120);
  ASSERT_NE(height, 13) << "the larger font has another text height";
  const std::string folder = fresh_work_folder("Dpi120");
  ScreenResolution dpi(120);
  AppProcess app(folder + "\\journal.txt");
  const MainWindow& w = app.window();

  RECT outer{};
  GetWindowRect(w.form, &outer);
  EXPECT_EQ(outer.right - outer.left, 477);
  EXPECT_EQ(outer.bottom - outer.top, 276);
  const auto scaled = [height](int v) { return MulDiv(v, height, 13); };
  const struct {
    HWND control;
    int left, top, width, height;
  } rows[] = {
      {w.Edit1, 40, 32, 345, 21},
      {w.Button1, 48, 208, 345, 25},
      {w.BitBtn1, 392, 32, 65, 25},
      {w.Memo1, 40, 64, 417, 129},
  };
  for (const auto& row : rows) {
    const RECT r = rect_in_parent(row.control);
    EXPECT_EQ(r.left, scaled(row.left)) << class_of(row.control);
    EXPECT_EQ(r.top, scaled(row.top)) << class_of(row.control);
    EXPECT_EQ(r.right - r.left, scaled(row.width)) << class_of(row.control);
    EXPECT_EQ(r.bottom - r.top, scaled(row.height)) << class_of(row.control);
  }
  const RECT label = rect_in_parent(w.Label1);
  EXPECT_EQ(label.left, scaled(16));
  EXPECT_EQ(label.top, scaled(32));
  EXPECT_EQ(label.bottom - label.top, height) << "the label's height follows its text";
}

}  // namespace
}  // namespace e2e
