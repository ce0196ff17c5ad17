#include "main_window.h"

#include <commctrl.h>

#include <exception>
#include <stdexcept>

#include "layout.h"

TForm1* Form1 = nullptr;

namespace {

constexpr char form_class_name[] = "TForm1";
constexpr UINT_PTR subclass_id = 1;

void register_form_class(HINSTANCE instance) {
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &app::route_to_owner<TForm1>;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(instance, "MAINICON");
  window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  window_class.lpszClassName = form_class_name;
  RegisterClassExA(&window_class);
}

constexpr DWORD form_style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD form_ex_style = WS_EX_CONTROLPARENT;

// What the frame and caption bar add to the client area on this screen.
app::Extent frame_size() {
  RECT frame{};
  AdjustWindowRectEx(&frame, form_style, FALSE, form_ex_style);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

// The primary monitor's work area (without the task bar); the whole screen if unknown.
app::ScreenRect work_area(const app::Extent& screen) {
  RECT area{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0) || IsRectEmpty(&area)) {
    return {0, 0, screen.width, screen.height};
  }
  return {area.left, area.top, area.right, area.bottom};
}

bool is_minimising(int show_command) {
  return show_command == SW_MINIMIZE || show_command == SW_SHOWMINIMIZED ||
         show_command == SW_SHOWMINNOACTIVE || show_command == SW_FORCEMINIMIZE;
}

}  // namespace

TForm1::TForm1(app::Application& application, HINSTANCE instance, conversion::Groupware& groupware,
               conversion::FileSystem& files, conversion::RunSettings settings)
    : application_(application),
      instance_(instance),
      run_(*this, groupware, files, std::move(settings)) {}

TForm1::~TForm1() { Destroy(); }

void TForm1::Create() {
  register_form_class(instance_);
  font_.reset(app::create_form_font());
  // Scaled with the text, as the controls are, so that nothing is cut off.
  const int text_height = app::text_height_of(font_.get());
  bitbtn1_glyph_.load(instance_, "BITBTN1", app::glyph_scale_for(text_height));
  const app::Extent screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const app::ScreenRect placed =
      app::place_form(app::form_outer_size(text_height, frame_size()), screen, work_area(screen));
  scroller_.set_extent(app::controls_extent(text_height));
  scroll_line_ = text_height;
  handle_ = CreateWindowExA(form_ex_style, form_class_name, kCaption, form_style, placed.left,
                            placed.top, placed.width(), placed.height(), application_.handle(),
                            nullptr, instance_, this);
  if (handle_ == nullptr) throw std::runtime_error("Unable to create the main window");
  app::set_window_icons(handle_, instance_);
  controls_ = app::create_controls(handle_, instance_, font_.get());
  SetWindowSubclass(controls_.Button1, &button1_proc, subclass_id,
                    reinterpret_cast<DWORD_PTR>(this));
  SetWindowSubclass(controls_.Memo1, &memo1_proc, subclass_id, reinterpret_cast<DWORD_PTR>(this));
  focused_ = controls_.Edit1;
  application_.set_main_window(handle_);
}

void TForm1::Show(int show_command) {
  if (is_minimising(show_command)) {
    // Started minimised: the program goes to its task-bar entry, as a minimise of the window
    // does, and the window comes back with it as it would have opened.
    ShowWindow(handle_, SW_SHOWNOACTIVATE);
    ShowWindow(application_.handle(), SW_SHOWMINNOACTIVE);
  } else {
    ShowWindow(handle_, show_command);
  }
  UpdateWindow(handle_);
}

void TForm1::Destroy() noexcept {
  if (handle_ == nullptr) return;
  application_.set_main_window(nullptr);
  RemoveWindowSubclass(controls_.Button1, &button1_proc, subclass_id);
  RemoveWindowSubclass(controls_.Memo1, &memo1_proc, subclass_id);
  DestroyWindow(handle_);
  handle_ = nullptr;
  controls_ = {};
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::ReleaseConversion() noexcept { run_.release(); }

void TForm1::Button1Click(HWND) {
  if (running_) return;  // a click let through by the run's own event pump
  running_ = true;
  stop_ = false;
  try {
    run_.Button1Click();
  } catch (...) {
    running_ = false;
    clear_progress();
    throw;
  }
  running_ = false;
  clear_progress();
}

LRESULT TForm1::handle_message(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_NCCREATE:
      handle_ = window;
      Form1 = this;
      break;
    case WM_COMMAND:
      on_command(w, l);
      return 0;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      if (item.hwndItem != controls_.BitBtn1) break;
      bitbtn1_glyph_.draw(item, font_.get());
      return TRUE;
    }
    case WM_SIZE:
      if (w != SIZE_MINIMIZED) scroller_.fit(handle_);
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (l != 0) break;  // a scroll bar control's, not the window's own
      scroller_.scroll(handle_, message == WM_HSCROLL ? SB_HORZ : SB_VERT, w, scroll_line_);
      return 0;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(w) == handle_ && on_set_cursor(handle_, l)) return TRUE;
      break;
    case WM_ACTIVATE:
      on_activate(w);
      return 0;
    case WM_SYSCOMMAND:
      // Minimising the main window minimises the program to its task-bar entry.
      if ((w & 0xFFF0) == SC_MINIMIZE) {
        ShowWindow(application_.handle(), SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_CLOSE:
      // No question asked; the loop ends once the running command has returned, and a
      // conversion stops after the appointment being posted.
      stop_ = running_;
      close_main_window();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (w != 0 && running_) end_session();
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, w, l);
}

void TForm1::on_command(WPARAM w, LPARAM l) {
  const HWND sender = reinterpret_cast<HWND>(l);
  const int id = LOWORD(w);
  if (id == IDOK && sender == nullptr) {
    // Enter from the dialog keys: a focused button takes it; elsewhere it presses nothing.
    const HWND focus = GetFocus();
    if (focus == controls_.Button1 || focus == controls_.BitBtn1) {
      SendMessageA(focus, BM_CLICK, 0, 0);
    }
    return;
  }
  if (HIWORD(w) != BN_CLICKED) return;
  if (sender == controls_.Button1) run_command([this, sender] { Button1Click(sender); });
  // The Open dialog waits for the run to end: the run reads the file field as it goes.
  if (sender == controls_.BitBtn1 && !running_) {
    run_command([this, sender] { BitBtn1Click(sender); });
  }
}

template <typename Handler>
void TForm1::run_command(Handler handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    application_.show_exception(error);
  } catch (...) {
    application_.show_exception(std::runtime_error("Unexpected failure"));
  }
}

void TForm1::on_activate(WPARAM w) {
  if (LOWORD(w) == WA_INACTIVE) {
    const HWND focus = GetFocus();
    if (focus != nullptr && IsChild(handle_, focus)) focused_ = focus;
    return;
  }
  SetFocus(focused_ != nullptr ? focused_ : controls_.Edit1);
}

bool TForm1::on_set_cursor(HWND target, LPARAM l) {
  const bool busy = target == handle_ ? form_pointer_ == conversion::Pointer::hourglass
                                      : button_pointer_ == conversion::Pointer::hourglass;
  if (!busy || LOWORD(l) != HTCLIENT) return false;
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  return true;
}

LRESULT CALLBACK TForm1::button1_proc(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                      DWORD_PTR form) {
  if (message == WM_SETCURSOR && reinterpret_cast<TForm1*>(form)->on_set_cursor(window, l)) {
    return TRUE;
  }
  return DefSubclassProc(window, message, w, l);
}

LRESULT CALLBACK TForm1::memo1_proc(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                    DWORD_PTR) {
  if (message == WM_GETDLGCODE) {
    // Tab leaves the memo for the next control, and Esc is the window's, as in a dialog.
    LRESULT code = DefSubclassProc(window, message, w, l);
    const auto* key = reinterpret_cast<const MSG*>(l);
    if (key != nullptr && key->message == WM_KEYDOWN &&
        (key->wParam == VK_TAB || key->wParam == VK_ESCAPE)) {
      code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    }
    return code;
  }
  // A multi-line edit closes its parent on Esc, which here would end the program.
  if ((message == WM_KEYDOWN || message == WM_CHAR) && w == VK_ESCAPE) return 0;
  return DefSubclassProc(window, message, w, l);
}
