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

}  // namespace app
