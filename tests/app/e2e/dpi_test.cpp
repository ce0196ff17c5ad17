// Windows' display scaling: on a screen of more pixels per inch the window's font has another
// text height, and the controls and the client area around them scale by its ratio to the
// design height of 13 px, so nothing is cut off. Each run leaves a screenshot of the window,
// window-<dpi>dpi.png beside screenshot.png, to be looked at.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app_process.h"
#include "e2e_paths.h"
#include "screenshot.h"
#include "window_probe.h"

namespace e2e {
namespace {

// The display scaling of the prefix, as Wine reads it (both keys) when a program starts: the
// programs started while this lives see `dpi`; the old settings come back at the end.
class DisplayScaling {
 public:
  explicit DisplayScaling(DWORD dpi) {
    for (Setting& setting : settings_) setting.set(dpi);
  }
  ~DisplayScaling() {
    for (Setting& setting : settings_) setting.restore();
  }
  DisplayScaling(const DisplayScaling&) = delete;
  DisplayScaling& operator=(const DisplayScaling&) = delete;

 private:
  struct Setting {
    HKEY root;
    const char* path;
    HKEY key = nullptr;
    DWORD old = 0;
    bool had_value = false;

    void set(DWORD dpi) {
      RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
      DWORD size = sizeof old;
      had_value = RegQueryValueExA(key, "LogPixels", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&old), &size) == ERROR_SUCCESS;
      write(dpi);
    }
    void restore() {
      if (had_value) {
        write(old);
      } else {
        RegDeleteValueA(key, "LogPixels");
      }
      RegCloseKey(key);
    }
    void write(DWORD dpi) {
      RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                     sizeof dpi);
    }
  };
  Setting settings_[2]{{HKEY_CURRENT_USER, "Control Panel\\Desktop"},
                       {HKEY_CURRENT_CONFIG, "Software\\Fonts"}};
};

// The text height of "MS Sans Serif" 8 pt at `dpi`, as the program's font has it there.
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

int screen_dpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The client area that the design's outer size of 477 x 276 leaves at 96 dpi: this driver
// started before the scaling was changed, so its frame is the 96-dpi one.
SIZE design_client() {
  RECT frame{};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, FALSE, WS_EX_CONTROLPARENT);
  return {477 - (frame.right - frame.left), 276 - (frame.bottom - frame.top)};
}

// The controls with their places in the layout table, at the design text height.
struct Control {
  const char* name;
  HWND MainWindow::*handle;
  int left, top, width, height;
};
const Control controls[] = {
    {"Label1", &MainWindow::Label1, 16, 32, 19, 13},
    {"Edit1", &MainWindow::Edit1, 40, 32, 345, 21},
    {"Button1", &MainWindow::Button1, 48, 208, 345, 25},
    {"BitBtn1", &MainWindow::BitBtn1, 392, 32, 65, 25},
    {"Memo1", &MainWindow::Memo1, 40, 64, 417, 129},
};

void save_screenshot(HWND form, const std::string& name) {
  RECT outer{};
  GetWindowRect(form, &outer);
  const auto path = std::filesystem::path(screenshot_path()).parent_path() / name;
  write_png(capture_screen(outer), path.string());
}

// The yellow rays of the Open button's picture: in the program's own bitmap (its left,
// enabled half) or in what the screen shows of a rectangle.
int yellow_in_picture() {
  HMODULE program = LoadLibraryExA(converter_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (program == nullptr) return -1;
  HBITMAP bitmap =
      static_cast<HBITMAP>(LoadImageA(program, "BITBTN1", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  int yellow = -1;
  if (bitmap != nullptr) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    yellow = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) yellow += GetPixel(dc, x, y) == RGB(255, 255, 0);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  FreeLibrary(program);
  return yellow;
}

int count_on_screen(const RECT& area, std::uint32_t colour) {
  const Image image = capture_screen(area);
  return static_cast<int>(std::count(image.pixels.begin(), image.pixels.end(), colour));
}

struct Scale {
  int dpi;
  int picture_factor;  // the Open button's picture grows by this, pixel for pixel
};

void PrintTo(const Scale& scale, std::ostream* out) { *out << scale.dpi << " dpi"; }

class ScaledWindow : public testing::TestWithParam<Scale> {};

TEST_P(ScaledWindow, EveryControlInsideTheCentredWindowAndTheMarginsScaled) {
  const int dpi = GetParam().dpi;
  ASSERT_EQ(screen_dpi(), 96) << "the driver itself runs at the design resolution";
  const int height = text_height_at(dpi);
  if (dpi != 96) {
    ASSERT_NE(height, 13) << "the font's text height changes with the scaling";
  }
  const std::string folder = fresh_work_folder("Scaled" + std::to_string(dpi));
  DisplayScaling scaling(static_cast<DWORD>(dpi));
  AppProcess app(folder + "\\journal.txt");
  const MainWindow& w = app.window();
  save_screenshot(w.form, "window-" + std::to_string(dpi) + "dpi.png");

  RECT client{};
  GetClientRect(w.form, &client);
  RECT outer{};
  GetWindowRect(w.form, &outer);
  std::cout << dpi << " dpi: text height " << height << ", client " << client.right << " x "
            << client.bottom << ", outer " << outer.right - outer.left << " x "
            << outer.bottom - outer.top << "\n";

  // Each control where the table puts it, scaled by the text heights' ratio (at 96 dpi the
  // table to the pixel), and wholly inside the client area; the window needs no scroll bars.
  const auto scaled = [height](int v) { return MulDiv(v, height, 13); };
  LONG reach_right = 0;
  for (const auto& control : controls) {
    const RECT r = rect_in_parent(w.*control.handle);
    EXPECT_EQ(r.left, scaled(control.left)) << control.name;
    EXPECT_EQ(r.top, scaled(control.top)) << control.name;
    if (std::string(control.name) == "Label1") {
      EXPECT_EQ(r.bottom - r.top, height) << "the label's height follows its text";
    } else {
      EXPECT_EQ(r.right - r.left, scaled(control.width)) << control.name;
      EXPECT_EQ(r.bottom - r.top, scaled(control.height)) << control.name;
    }
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << control.name << " (" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom
        << ") in a client area of " << client.right << " x " << client.bottom;
    reach_right = std::max(reach_right, r.right);
  }
  EXPECT_EQ(GetWindowLongPtrA(w.form, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);

  // The margins around the controls scale by the text heights' ratio, within a pixel.
  const SIZE design = design_client();
  const double ratio = height / 13.0;
  const struct {
    const char* edge;
    LONG seen;
    LONG at_design;
  } margins[] = {
      {"left, of the label", rect_in_parent(w.Label1).left, 16},
      {"top, of the file field", rect_in_parent(w.Edit1).top, 32},
      {"right, of the memo and the Open button", client.right - reach_right, design.cx - 457},
      {"bottom, of the Convert button", client.bottom - rect_in_parent(w.Button1).bottom,
       design.cy - 233},
  };
  for (const auto& margin : margins) {
    EXPECT_NEAR(margin.seen, margin.at_design * ratio, 1.0) << margin.edge;
  }

  // Centred on the screen.
  EXPECT_EQ(outer.left,
            std::max(0L, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2));
  EXPECT_EQ(outer.top,
            std::max(0L, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2));

  // The picture, whole and sharp: each of its yellow pixels a square of factor x factor,
  // and its transparent olive not drawn.
  RECT open{};
  GetWindowRect(w.BitBtn1, &open);
  const int factor = GetParam().picture_factor;
  ASSERT_GT(yellow_in_picture(), 5) << "the program's picture has its rays";
  EXPECT_EQ(count_on_screen(open, 0xFFFF00u), yellow_in_picture() * factor * factor);
  EXPECT_EQ(count_on_screen(open, 0x808000u), 0);

  if (dpi == 96) {
    EXPECT_EQ(outer.right - outer.left, 477) << "the design's outer size, to the pixel";
    EXPECT_EQ(outer.bottom - outer.top, 276) << "the design's outer size, to the pixel";
  }
}

// 16 x 16 is small beside 24-px text: at 200% the picture doubles; below, it keeps its size.
INSTANTIATE_TEST_SUITE_P(DisplayScaling, ScaledWindow,
                         testing::Values(Scale{96, 1}, Scale{120, 1}, Scale{144, 1}, Scale{192, 2}),
                         [](const testing::TestParamInfo<Scale>& scale) {
                           return std::to_string(scale.param.dpi) + "dpi";
                         });

// At 250% on a screen 1024 pixels wide the scaled window would be wider than the screen: it is
// clamped to it, and its scroll bars bring the controls at the far edges into view.
TEST(DisplayScaling, TooWideForTheScreenTheWindowIsClampedAndScrolls) {
  const std::string folder = fresh_work_folder("ScaledClamped");
  DisplayScaling scaling(240);
  AppProcess app(folder + "\\journal.txt");
  const MainWindow& w = app.window();
  save_screenshot(w.form, "window-240dpi-clamped.png");

  RECT outer{};
  GetWindowRect(w.form, &outer);
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_GE(outer.top, 0);
  EXPECT_LE(outer.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_TRUE(GetWindowLongPtrA(w.form, GWL_STYLE) & WS_HSCROLL);

  RECT client{};
  GetClientRect(w.form, &client);
  EXPECT_GT(rect_in_parent(w.BitBtn1).right, client.right) << "cut off before scrolling";
  const auto scroll = [&w](UINT message, WPARAM request) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(w.form, message, request, 0, SMTO_NORMAL, 5000, &ignored);
  };
  scroll(WM_HSCROLL, SB_RIGHT);
  scroll(WM_VSCROLL, SB_BOTTOM);
  const RECT open = rect_in_parent(w.BitBtn1);
  EXPECT_TRUE(open.left >= 0 && open.top >= 0 && open.right <= client.right &&
              open.bottom <= client.bottom)
      << "the Open button in view";
  EXPECT_LE(rect_in_parent(w.Memo1).right, client.right) << "the memo's right edge in view";
  const RECT convert = rect_in_parent(w.Button1);
  EXPECT_TRUE(convert.top >= 0 && convert.bottom <= client.bottom) << "the Convert button";
  scroll(WM_HSCROLL, SB_LEFT);
  scroll(WM_VSCROLL, SB_TOP);
  const int height = text_height_at(240);
  const RECT label = rect_in_parent(w.Label1);
  EXPECT_EQ(label.left, MulDiv(16, height, 13)) << "back at the start";
  EXPECT_EQ(label.top, MulDiv(32, height, 13)) << "back at the start";
}

}  // namespace
}  // namespace e2e
