/*
 * Computes the form's geometry in plain integers, with no calls to the window system. Sizes from
 * the design table are scaled by text height through mul_div; form_outer_size adds the frame, and
 * place_form fits that outer size into the work area.
 */
#include "layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace app {

// The enum value is the index, so form_layout must keep its entries in the order of Control.
const ControlLayout& layout_of(Control control) {
  return form_layout[static_cast<std::size_t>(control)];
}

// Half the divisor is added to the magnitude and the sign restored last: 25 * 16 / 13 is (400 + 6)
// / 13 = 31. The product is 64-bit so that it cannot overflow; the denominator must not be zero.
int mul_div(int value, int numerator, int denominator) {
  const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
  const std::int64_t half = std::llabs(denominator) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(denominator);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

ControlRect scale_to_text_height(const ControlRect& design, int text_height) {
  const auto scale = [text_height](int v) { return mul_div(v, text_height, design_text_height); };
  return {scale(design.left), scale(design.top), scale(design.width), scale(design.height)};
}

int centred_origin(int screen_extent, int window_extent) {
  const int origin = (screen_extent - window_extent) / 2;
  return origin < 0 ? 0 : origin;
}

Extent client_size_for(int text_height) {
  return {mul_div(design_client_size.width, text_height, design_text_height),
          mul_div(design_client_size.height, text_height, design_text_height)};
}

// 19 px still gives 1, (19 + 6) / 13; 20 px gives 2.
int glyph_scale_for(int text_height) {
  return std::max(1, mul_div(1, text_height, design_text_height));
}

Extent controls_extent(int text_height) {
  Extent extent;
  for (const auto& entry : form_layout) {
    const ControlRect r = scale_to_text_height(entry.design, text_height);
    // Adds the parts already rounded, since scaling their sum could differ by a pixel. At 13 px
    // the result is 457 by 233.
    extent.width = std::max(extent.width, r.left + r.width);
    extent.height = std::max(extent.height, r.top + r.height);
  }
  return extent;
}

Extent form_outer_size(int text_height, const Extent& frame) {
  if (text_height == design_text_height) return {form_outer_width, form_outer_height};
  const Extent client = client_size_for(text_height);
  return {client.width + frame.width, client.height + frame.height};
}

namespace {

// One axis of place_form: centred on the screen, then shifted into the work area.
std::pair<int, int> place_on_axis(int outer, int screen, int work_start, int work_end) {
  // Limited first, so that the upper bound below never drops under work_start, as std::clamp
  // requires. Outer 580 on a 600 screen with work area 0 to 560: extent 560, centred at 20, moved
  // to 0.
  const int extent = std::min(outer, work_end - work_start);
  const int centred = centred_origin(screen, extent);
  return {std::clamp(centred, work_start, work_end - extent), extent};
}

}  // namespace

ScreenRect place_form(const Extent& outer, const Extent& screen, const ScreenRect& work_area) {
  const auto [left, width] =
      place_on_axis(outer.width, screen.width, work_area.left, work_area.right);
  const auto [top, height] =
      place_on_axis(outer.height, screen.height, work_area.top, work_area.bottom);
  return {left, top, left + width, top + height};
}

}  // namespace app
