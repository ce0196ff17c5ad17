#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// Pixels copied from the screen, 0x00RRGGBB, row by row from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// What the screen shows in this rectangle (screen coordinates).
Image capture_screen(const RECT& area);
// 0x00RRGGBB of a system colour.
std::uint32_t rgb_of(COLORREF colour);
// A plain PNG file: 8-bit RGB, stored (uncompressed) deflate blocks.
void write_png(const Image& image, const std::string& path);

}  // namespace e2e
