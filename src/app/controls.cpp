/*
 * Builds the form's child windows at sizes that follow the font. The font is measured on a screen
 * device context, and its text height scales each control's design rectangle before the window is
 * created. Label1 then takes the measured extent of its own text instead of the scaled size. The
 * controls go on using the font handle they are sent, so it must outlive them.
 */
#include "controls.h"

#include <string>

#include "instructions.h"
#include "win_handles.h"

namespace app {
namespace {

struct TextMetrics {
  int height = design_text_height;
  SIZE label{19, 13};
};

TextMetrics measure(HFONT font, const char* label_text) {
  ScreenDc dc;
  // Declared after dc, so it is destroyed first, while the device context still exists.
  SelectedObject selected(dc.get(), font);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc.get(), &metrics);
  TextMetrics result;
  result.height = metrics.tmHeight;
  GetTextExtentPoint32A(dc.get(), label_text,
                        static_cast<int>(std::char_traits<char>::length(label_text)),
                        &result.label);
  return result;
}

HWND create_child(HWND form, HINSTANCE instance, const ControlRect& rect, ControlId id,
                  const char* class_name, const char* text, DWORD style, DWORD ex_style,
                  HFONT font) {
  // For a child window the menu argument carries the control id, which the form gets back in
  // WM_COMMAND.
  HWND control = CreateWindowExA(
      ex_style, class_name, text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top, rect.width,
      rect.height, form, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

}  // namespace

int text_height_of(HFONT font) { return measure(font, "").height; }

HFONT create_form_font() {
  ScreenDc dc;
  // A negative height asks for character height without internal leading. At 96 dpi, 8 * 96 / 72
  // rounds to 11, giving -11.
  const int height = -MulDiv(8, GetDeviceCaps(dc.get(), LOGPIXELSY), 72);
  return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
}

Controls create_controls(HWND form, HINSTANCE instance, HFONT font) {
  constexpr char label_text[] = "File:";
  const TextMetrics metrics = measure(font, label_text);
  const auto at = [&metrics](Control control) {
    return scale_to_text_height(layout_of(control).design, metrics.height);
  };
  ControlRect label = at(Control::Label1);
  label.width = metrics.label.cx;  // the label's size follows its text
  label.height = metrics.label.cy;

  Controls c;
  c.Label1 = create_child(form, instance, label, id_label1, "STATIC", label_text,
                          SS_LEFT | SS_NOPREFIX, 0, font);
  c.Edit1 = create_child(form, instance, at(Control::Edit1), id_edit1, "EDIT", "",
                         WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, font);
  // Raises the edit control's default limit on typed text, which would otherwise stop long paths
  // at about 32K characters.
  SendMessageA(c.Edit1, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
  c.Button1 = create_child(form, instance, at(Control::Button1), id_button1, "BUTTON",
                           "&Convert File", WS_TABSTOP | BS_PUSHBUTTON, 0, font);
  // Owner-drawn: the system paints nothing here, so the form has to draw the button on
  // WM_DRAWITEM.
  c.BitBtn1 = create_child(form, instance, at(Control::BitBtn1), id_bitbtn1, "BUTTON", "&Open",
                           WS_TABSTOP | BS_OWNERDRAW, 0, font);
  const std::string instructions = instructions_text(A5_SUPPORT_EMAIL);
  c.Memo1 = create_child(form, instance, at(Control::Memo1), id_memo1, "EDIT", instructions.c_str(),
                         WS_TABSTOP | ES_LEFT | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
                         WS_EX_CLIENTEDGE, font);
  return c;
}

}  // namespace app
