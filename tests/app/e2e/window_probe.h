#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace e2e {

using namespace std::chrono_literals;

// Another process's windows, read and worked through messages (which Wine passes between
// processes), never through that process's memory.

// The text of a window or control, as WM_GETTEXT gives it.
std::string text_of(HWND window);
void set_text(HWND window, const std::string& text);
std::string class_of(HWND window);
// A child's rectangle in its parent's client coordinates.
RECT rect_in_parent(HWND child);
// The control of the thread that has the keyboard focus.
HWND focus_of(DWORD thread);

// The pointer shape that the window sets when the mouse moves over its client area (it is
// asked as the system asks it); a handle of the program, comparable within one program run.
HCURSOR pointer_over(HWND window);

// Polls until `done` holds or the time is up; true when it held.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

// A visible top-level window of the process with this class and (unless empty) caption.
HWND find_window(DWORD process, const std::string& class_name, const std::string& caption = {});
HWND wait_for_window(DWORD process, const std::string& class_name, const std::string& caption = {});

// Returns once every message posted to `control` before it has been handled (it posts a
// marker change of the control's text limit and waits to read it back).
void barrier(HWND control);

// A message box of the process: its caption, text and buttons.
struct MessageBoxSeen {
  HWND window = nullptr;
  std::string caption;
  std::string text;
  HWND owner = nullptr;
  int buttons = 0;
};
MessageBoxSeen wait_for_message_box(DWORD process, const std::string& caption);
// Presses the box's OK button.
void press_ok(HWND box);

// The caption and text of a box that was still up once both were read, or nothing: a box
// closed by someone else while it is read answers with empty texts.
struct BoxTexts {
  std::string caption;
  std::string text;
};
std::optional<BoxTexts> texts_of_box(HWND box);

// The boxes that a conversion shows of its own, which AppProcess answers by itself: the end
// box (information), the ledger's questions, and the warning about an export that will not
// be read whole (export_warning). Any other box is left to the test.
enum class RunBoxKind { other, information, question, export_warning };
RunBoxKind run_box_kind(const std::string& caption, const std::string& text);
// The id of a dialog's default button, or 0.
int default_button_of(HWND box);

}  // namespace e2e
