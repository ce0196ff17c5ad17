// The window operations that a conversion run uses.
#include "main_window.h"

// The field's text in the system code page. A character that the code page cannot hold reads
// as '?', which no file name contains, and never as a look-alike ("A" for a pasted A with a
// macron), which could name another file.
std::string TForm1::file_name() {
  const int length = GetWindowTextLengthW(controls_.Edit1);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(controls_.Edit1, text.data(), length + 1);
  if (copied <= 0) return {};
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), copied, nullptr,
                                       0, nullptr, nullptr);
  std::string name(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), copied, name.data(), size, nullptr,
                      nullptr);
  return name;
}

void TForm1::set_form_pointer(conversion::Pointer pointer) {
  form_pointer_ = pointer;
  refresh_pointer(handle_);
}

void TForm1::set_button_pointer(conversion::Pointer pointer) {
  button_pointer_ = pointer;
  refresh_pointer(controls_.Button1);
}

// Shows a changed pointer shape at once when the mouse pointer is over that window.
void TForm1::refresh_pointer(HWND target) {
  POINT position{};
  if (!GetCursorPos(&position)) return;
  const HWND under = WindowFromPoint(position);
  const bool over_form = under == handle_ || under == controls_.Label1;
  if (target == handle_ ? !over_form : under != target) return;
  const LRESULT hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(position.x, position.y));
  SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
               MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
}

void TForm1::set_status_caption(const std::string& caption) {
  SetWindowTextA(controls_.Button1, caption.c_str());
}

void TForm1::show_error_box(const std::string& text) {
  MessageBoxA(nullptr, text.c_str(), "Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void TForm1::close_main_window() { application_.terminate(); }

void TForm1::pump_events() { application_.process_messages(); }
