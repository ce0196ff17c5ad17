#pragma once

#include <windows.h>

#include "layout.h"

namespace app {

// Control ids; none is IDOK or IDCANCEL, so Enter and Esc press no button.
enum ControlId : int { id_label1 = 100, id_edit1, id_button1, id_bitbtn1, id_memo1 };

struct Controls {
  HWND Label1 = nullptr;
  HWND Edit1 = nullptr;
  HWND Button1 = nullptr;
  HWND BitBtn1 = nullptr;
  HWND Memo1 = nullptr;
};

// The window's font: "MS Sans Serif" 8 pt at the screen's resolution.
HFONT create_form_font();

// The height of the font's text on the screen; the layout scales by its ratio to 13 px.
int text_height_of(HFONT font);

// Creates the controls in tab order, laid out for the font's text height, with the font set.
Controls create_controls(HWND form, HINSTANCE instance, HFONT font);

}  // namespace app
