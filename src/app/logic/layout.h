#pragma once

#include <array>
#include <string_view>

namespace app {

struct ControlRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ControlRect&, const ControlRect&) = default;
};

// The window's controls, in tab (creation) order; the label takes no focus.
enum class Control { Label1, Edit1, Button1, BitBtn1, Memo1 };

struct ControlLayout {
  Control control;
  std::string_view name;
  ControlRect design;  // client coordinates at the design text height
};

// The window was laid out for a font whose text is 13 px high (8 pt at 96 dpi).
inline constexpr int design_text_height = 13;
inline constexpr int form_outer_width = 477;
inline constexpr int form_outer_height = 276;

struct Extent {
  int width = 0;
  int height = 0;
  friend bool operator==(const Extent&, const Extent&) = default;
};

// A rectangle on the screen by its edges, right and bottom excluded (as a Win32 RECT).
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The client area the design's outer size left inside the frame of its 96-dpi screen
// (4-px sizing border, 19-px caption bar); it scales with the controls, so their margins do.
inline constexpr Extent design_client_size{469, 249};

// The label's size follows its text; its entry gives the size at the design font.
inline constexpr std::array<ControlLayout, 5> form_layout{{
    {Control::Label1, "Label1", {16, 32, 19, 13}},
    {Control::Edit1, "Edit1", {40, 32, 345, 21}},
    {Control::Button1, "Button1", {48, 208, 345, 25}},
    {Control::BitBtn1, "BitBtn1", {392, 32, 65, 25}},
    {Control::Memo1, "Memo1", {40, 64, 417, 129}},
}};

const ControlLayout& layout_of(Control control);

// value * numerator / denominator rounded half away from zero, as the platform's MulDiv.
int mul_div(int value, int numerator, int denominator);

// A design rectangle for a font whose text is text_height px high.
ControlRect scale_to_text_height(const ControlRect& design, int text_height);

// Where a window of the given outer size stands centred on a screen; never left of or above 0.
int centred_origin(int screen_extent, int window_extent);

// The client area the controls need for a font whose text is text_height px high.
Extent client_size_for(int text_height);

// The whole factor by which the Open button's 16 x 16 picture is enlarged (pixel for pixel)
// for a font whose text is text_height px high: the ratio to 13 px rounded, at least 1.
int glyph_scale_for(int text_height);

// How far the controls reach right and down; beyond it the window needs no scrolling.
Extent controls_extent(int text_height);

// The window's outer size: the design's own at the design text height, otherwise the scaled
// client area inside this screen's frame (`frame`: what frame and caption bar add).
Extent form_outer_size(int text_height, const Extent& frame);

// Where the window stands: centred on the screen as at the design size, but never larger than
// the work area and moved the least needed to lie wholly inside it.
ScreenRect place_form(const Extent& outer, const Extent& screen, const ScreenRect& work_area);

}  // namespace app
