/*
 * Paints an owner-drawn push button with a picture left of its caption. load turns a bitmap
 * resource into a masked image list, enlarged if asked, and draw composes frame, picture, caption
 * and focus rectangle from the item's state flags. They share glyphs_ and scale_; while glyphs_ is
 * empty, draw leaves the picture out but still keeps its room.
 */
#include "image_button.h"

#include <string>

namespace app {
namespace {

constexpr int glyph_size = 16;
constexpr int glyph_spacing = 4;

COLORREF bottom_left_colour(HBITMAP bitmap) {
  const MemoryDc dc;
  const SelectedObject selected(dc.get(), bitmap);
  return GetPixel(dc.get(), 0, glyph_size - 1);
}

std::string window_text(HWND window) {
  // One more than the length, for the terminating zero that GetWindowTextA writes; the resize then
  // cuts the string to the characters really copied.
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The bitmap enlarged `scale` times, each pixel a square of pixels.
BitmapHandle enlarged(HBITMAP bitmap, int scale) {
  BITMAP size{};
  GetObjectA(bitmap, sizeof size, &size);
  // The copy is made for the screen, because a new memory DC holds a monochrome bitmap and would
  // yield a monochrome one.
  const ScreenDc screen;
  BitmapHandle large(
      CreateCompatibleBitmap(screen.get(), size.bmWidth * scale, size.bmHeight * scale));
  const MemoryDc from, to;
  const SelectedObject from_selected(from.get(), bitmap);
  const SelectedObject to_selected(to.get(), large.get());
  // This mode does not blend neighbouring pixels, so the transparent colour stays exact and the
  // mask still matches it.
  SetStretchBltMode(to.get(), COLORONCOLOR);
  StretchBlt(to.get(), 0, 0, size.bmWidth * scale, size.bmHeight * scale, from.get(), 0, 0,
             size.bmWidth, size.bmHeight, SRCCOPY);
  return large;
}

}  // namespace

void ImageButton::load(HINSTANCE instance, const char* bitmap_name, int scale) {
  BitmapHandle bitmap(
      static_cast<HBITMAP>(LoadImageA(instance, bitmap_name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
  if (!bitmap) return;
  // Read before enlarging, while row 15 is still the bottom row; at scale 2 it would lie in the
  // middle.
  const COLORREF transparent = bottom_left_colour(bitmap.get());
  if (scale > 1) bitmap = enlarged(bitmap.get(), scale);
  if (!bitmap) return;
  scale_ = scale;
  glyphs_.reset(
      ImageList_Create(glyph_size * scale, glyph_size * scale, ILC_COLOR24 | ILC_MASK, 2, 0));
  // The list cuts the strip by its own image width: 32 px at scale 1 become images 0 and 1, which
  // draw picks by the disabled state.
  ImageList_AddMasked(glyphs_.get(), bitmap.get(), transparent);
}

void ImageButton::draw(const DRAWITEMSTRUCT& item, HFONT font) const {
  HDC dc = item.hDC;
  RECT face = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

  SelectedObject selected(dc, font);
  const std::string caption = window_text(item.hwndItem);
  // Measuring and drawing need the same prefix flag, so that an ampersand in the caption is
  // treated alike in both.
  const UINT prefix = (item.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0;
  RECT text_size{};
  DrawTextA(dc, caption.c_str(), -1, &text_size, DT_CALCRECT | DT_SINGLELINE | prefix);

  const int shift = pressed ? 1 : 0;
  const int glyph = glyph_size * scale_;
  const int spacing = glyph_spacing * scale_;
  const int pair_width = glyph + spacing + (text_size.right - text_size.left);
  // With a 65 px button, scale 1 and a 27 px caption, the pair is 16 + 4 + 27 = 47 wide and starts
  // at 9; the caption starts at 29.
  const int left = item.rcItem.left + (item.rcItem.right - item.rcItem.left - pair_width) / 2;
  const int glyph_top = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - glyph) / 2;
  if (glyphs_) {
    ImageList_Draw(glyphs_.get(), disabled ? 1 : 0, dc, left + shift, glyph_top + shift,
                   ILD_TRANSPARENT);
  }

  RECT text_box = item.rcItem;
  text_box.left = left + glyph + spacing + shift;
  text_box.top += shift;
  text_box.bottom += shift;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  DrawTextA(dc, caption.c_str(), -1, &text_box, DT_SINGLELINE | DT_VCENTER | DT_LEFT | prefix);

  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
    RECT focus = item.rcItem;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
  }
}

}  // namespace app
