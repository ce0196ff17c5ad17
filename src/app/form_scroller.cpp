/*
 * Keeps a window's own scroll bars in step with its client area and moves the child controls to
 * match. Both fit and scroll write to the system's bar and then call follow_position, which reads
 * back the position the system settled on and shifts the controls by its difference from offset_.
 * The extent has to be set before fit, because the bar's range comes from it.
 */
#include "form_scroller.h"

#include <tuple>

namespace app {

void FormScroller::fit(HWND form) {
  if (fitting_) return;
  fitting_ = true;
  // Showing one bar narrows the client area and may call for the other: settle in a few rounds.
  for (int round = 0; round < 3; ++round) {
    RECT client{};
    GetClientRect(form, &client);
    for (const auto& [bar, reach, page] : {std::tuple{SB_HORZ, extent_.width, client.right},
                                           std::tuple{SB_VERT, extent_.height, client.bottom}}) {
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_RANGE | SIF_PAGE;
      // The range includes both ends: a reach of 457 with a page of 400 leaves positions 0 to 57.
      // Once the page covers the reach, the system hides the bar and the position falls to 0.
      info.nMax = reach - 1;
      info.nPage = static_cast<UINT>(page > 0 ? page : 0);
      SetScrollInfo(form, bar, &info, TRUE);
      follow_position(form, bar);
    }
    RECT now{};
    GetClientRect(form, &now);
    if (EqualRect(&now, &client)) break;
  }
  fitting_ = false;
}

void FormScroller::scroll(HWND form, int bar, WPARAM request, int line) {
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(form, bar, &info)) return;
  const int page = static_cast<int>(info.nPage);
  int position = info.nPos;
  switch (LOWORD(request)) {
    case SB_LINEUP:
      position -= line;
      break;
    case SB_LINEDOWN:
      position += line;
      break;
    case SB_PAGEUP:
      position -= page;
      break;
    case SB_PAGEDOWN:
      position += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      // The full 32-bit drag position; the request's high word would carry only 16 bits of it.
      position = info.nTrackPos;
      break;
    case SB_TOP:
      position = info.nMin;
      break;
    case SB_BOTTOM:
      position = info.nMax;
      break;
    default:
      return;
  }
  info.fMask = SIF_POS;
  info.nPos = position;
  SetScrollInfo(form, bar, &info, TRUE);  // kept within the range by the system
  follow_position(form, bar);
}

void FormScroller::follow_position(HWND form, int bar) {
  SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(form, bar, &info);
  LONG& offset = bar == SB_HORZ ? offset_.x : offset_.y;
  // Positive moves the controls right or down: going from offset 57 to position 40 gives 17.
  const int delta = static_cast<int>(offset) - info.nPos;
  if (delta == 0) return;
  offset = info.nPos;
  ScrollWindowEx(form, bar == SB_HORZ ? delta : 0, bar == SB_VERT ? delta : 0, nullptr, nullptr,
                 nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
}

}  // namespace app
