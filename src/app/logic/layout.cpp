#include "layout.h"

#include <cstdint>
#include <cstdlib>

namespace app {

const ControlLayout& layout_of(Control control) {
  return form_layout[static_cast<std::size_t>(control)];
}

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

}  // namespace app
