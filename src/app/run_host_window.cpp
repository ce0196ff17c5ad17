// The window operations that a conversion run uses.
#include "main_window.h"

#include <algorithm>

#include "ledger_questions.h"
#include "phase_log.h"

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

namespace {

// The run lets the window answer at least this often while it posts.
constexpr ULONGLONG kPumpInterval = 20;

}  // namespace

void TForm1::report_progress(const conversion::ImportProgress& progress) {
  if (progress.bytes_total > 0) {
    const auto percent = static_cast<int>(
        std::min<std::uint64_t>(progress.bytes_read, progress.bytes_total) * 100 /
        progress.bytes_total);
    if (percent != shown_percent_) {
      shown_percent_ = percent;
      const std::string title = std::to_string(percent) + "% - " + kCaption;
      SetWindowTextA(handle_, title.c_str());
      taskbar_.show(application_.handle(), progress.bytes_read, progress.bytes_total);
    }
  }
  const ULONGLONG now = GetTickCount64();
  if (now - pumped_at_ >= kPumpInterval) {
    pumped_at_ = now;
    application_.process_messages();
  }
}

void TForm1::clear_progress() {
  if (shown_percent_ < 0) return;
  shown_percent_ = -1;
  if (handle_ != nullptr) SetWindowTextA(handle_, kCaption);
  taskbar_.clear(application_.handle());
}

int TForm1::ask(const std::string& text, UINT buttons) {
  return MessageBoxA(handle_, text.c_str(), application_.title().c_str(),
                     buttons | MB_ICONQUESTION | MB_TASKMODAL);
}

conversion::DeltaChoice TForm1::choose_delta(const conversion::ConvertedBefore& before) {
  if (before.held < before.total) {
    switch (ask(conversion::some_converted_question(before), MB_YESNOCANCEL | MB_DEFBUTTON1)) {
      case IDYES:
        return conversion::DeltaChoice::only_new;
      case IDNO:
        return conversion::DeltaChoice::all;
      default:
        return conversion::DeltaChoice::none;
    }
  }
  return ask(conversion::all_converted_question(before), MB_YESNO | MB_DEFBUTTON2) == IDYES
             ? conversion::DeltaChoice::all
             : conversion::DeltaChoice::none;
}

bool TForm1::convert_without_ledger(const std::string& why) {
  const std::string text = conversion::convert_without_ledger_question(why);
  return MessageBoxA(handle_, text.c_str(), application_.title().c_str(),
                     MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING | MB_TASKMODAL) == IDYES;
}

bool TForm1::convert_despite(const conversion::ExportFindings& findings) {
  const std::string text = conversion::convert_despite_question(file_name(), findings);
  return MessageBoxA(handle_, text.c_str(), application_.title().c_str(),
                     MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING | MB_TASKMODAL) == IDYES;
}

void TForm1::conversion_done(const conversion::RunSummary& summary) {
  // A window that is closing, or a session that is ending, takes no box; nor a run that
  // created nothing after a box that said why (a read failure), or with all there before.
  if (stop_ || (summary.created == 0 && (summary.before > 0 || !summary.complete))) return;
  clear_progress();
  const std::string text = summary.created == 0 ? conversion::nothing_created_text()
                                                : conversion::conversion_done_text(summary);
  MessageBoxA(handle_, text.c_str(), application_.title().c_str(),
              MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

// Only the ledger's note comes here: the window reads every export as ANSI, unwarned.
void TForm1::show_warning(const std::string& text) {
  MessageBoxA(handle_, text.c_str(), application_.title().c_str(),
              MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

void TForm1::entering(conversion::RunPhase phase) {
  if (!phase_log_.empty()) conversion::append_phase(phase_log_, phase);
}

void TForm1::end_session() {
  stop_ = true;
  run_.flush_ledger();
}
