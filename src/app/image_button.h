#pragma once

#include <windows.h>

#include "win_handles.h"

namespace app {

// The Open button's face: the glyph left of the caption, 4 px apart, the pair centred.
// The bitmap holds two 16 x 16 glyphs side by side, enabled then greyed; the colour of its
// bottom-left pixel is transparent. On a scaled screen the glyph and the gap grow by a whole
// factor, pixel for pixel, so that the picture stays sharp.
class ImageButton {
 public:
  void load(HINSTANCE instance, const char* bitmap_name, int scale);
  void draw(const DRAWITEMSTRUCT& item, HFONT font) const;

 private:
  ImageListHandle glyphs_;
  int scale_ = 1;
};

}  // namespace app
