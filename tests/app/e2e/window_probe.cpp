/*
 * Finds another process's windows, reads them and drives them for the end-to-end tests. Most
 * reading goes through send, which gives up after a time limit so that a hung window cannot block
 * a test for good. Waiting is built on wait_until, which polls: wait_for_window repeats
 * find_window with it, and wait_for_message_box builds on that in turn. Input is posted, not sent,
 * so a test needs barrier or a wait before it looks at the effect.
 */
#include "window_probe.h"

#include <regex>
#include <thread>
#include <vector>

namespace e2e {
namespace {

constexpr UINT reply_limit_ms = 10000;

// A timeout or failure gives 0, which callers cannot tell from a real answer of 0.
LRESULT send(HWND window, UINT message, WPARAM w, LPARAM l) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, message, w, l, SMTO_NORMAL, reply_limit_ms, &result);
  return static_cast<LRESULT>(result);
}

struct Search {
  DWORD process;
  std::string class_name;
  std::string caption;
  HWND found = nullptr;
};

BOOL CALLBACK match(HWND window, LPARAM search_address) {
  auto& search = *reinterpret_cast<Search*>(search_address);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search.process || !IsWindowVisible(window)) return TRUE;
  // The class is compared first because it needs no message; text_of sends some, and an unrelated
  // hung window could hold up the search.
  if (class_of(window) != search.class_name) return TRUE;
  if (!search.caption.empty() && text_of(window) != search.caption) return TRUE;
  search.found = window;
  // FALSE ends the enumeration at the first match.
  return FALSE;
}

BOOL CALLBACK count_button(HWND child, LPARAM count) {
  if (class_of(child) == "Button" && IsWindowVisible(child)) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

}  // namespace

// A text that grows between its length and its reading (a title showing a percentage) is
// read again rather than cut short.
std::string text_of(HWND window) {
  for (;;) {
    const auto length = static_cast<std::size_t>(send(window, WM_GETTEXTLENGTH, 0, 0));
    // One character more than the length, plus the terminator. For a length of 5 the buffer is 7
    // and at most 6 characters are copied; 6 means the text has grown, so the loop starts again.
    std::vector<char> buffer(length + 2, '\0');
    const auto copied = static_cast<std::size_t>(
        send(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data())));
    if (copied <= length) return std::string(buffer.data(), copied);
  }
}

void set_text(HWND window, const std::string& text) {
  send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string class_of(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

RECT rect_in_parent(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  // The RECT is mapped as two points, its top left and bottom right corners.
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

HWND focus_of(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

HCURSOR pointer_over(HWND window) {
  // Sent, so the window has normally set its pointer before GetCursorInfo reads it.
  send(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  CURSORINFO info{};
  info.cbSize = sizeof info;
  GetCursorInfo(&info);
  return info.hCursor;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it is tried at least once and once more after the
  // last sleep.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

HWND find_window(DWORD process, const std::string& class_name, const std::string& caption) {
  Search search{process, class_name, caption};
  EnumWindows(&match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND wait_for_window(DWORD process, const std::string& class_name, const std::string& caption) {
  HWND found = nullptr;
  wait_until([&] { return (found = find_window(process, class_name, caption)) != nullptr; });
  return found;
}

void barrier(HWND control) {
  const auto before = static_cast<LPARAM>(send(control, EM_GETLIMITTEXT, 0, 0));
  // The marker must differ from the present limit, or the wait would end before the posted message
  // was handled.
  const WPARAM marker = before == 12345 ? 12346 : 12345;
  // Posted because a sent message would overtake those already waiting in the queue.
  PostMessageA(control, EM_SETLIMITTEXT, marker, 0);
  wait_until([&] { return send(control, EM_GETLIMITTEXT, 0, 0) == static_cast<LRESULT>(marker); });
  send(control, EM_SETLIMITTEXT, static_cast<WPARAM>(before), 0);
}

MessageBoxSeen wait_for_message_box(DWORD process, const std::string& caption) {
  MessageBoxSeen seen;
  seen.window = wait_for_window(process, "#32770", caption);
  if (seen.window == nullptr) return seen;
  seen.caption = text_of(seen.window);
  seen.text = text_of(GetDlgItem(seen.window, 0xFFFF));  // the box's text control
  seen.owner = GetWindow(seen.window, GW_OWNER);
  EnumChildWindows(seen.window, &count_button, reinterpret_cast<LPARAM>(&seen.buttons));
  return seen;
}

// Posted, so the caller does not wait while the box closes.
void press_ok(HWND box) { PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0); }

std::optional<BoxTexts> texts_of_box(HWND box) {
  BoxTexts texts{text_of(box), text_of(GetDlgItem(box, 0xFFFF))};
  if (!IsWindow(box) || !IsWindowVisible(box)) return std::nullopt;
  return texts;
}

RunBoxKind run_box_kind(const std::string& caption, const std::string& text) {
  if (caption != "Agendra 5 Converter") return RunBoxKind::other;
  // The whole text must match. "3 appointments were created in Solvane; the other 2 were there
  // from an earlier conversion." is information, and so is the form that ends after "Solvane".
  static const std::regex created(
      R"(\d+ appointments? (was|were) created in Solvane)"
      R"((; the other \d+ (was|were) there from an earlier conversion)?\.)");
  static const std::regex before(
      R"(.* in this export (was|were) converted before \(last on [^)]*\)\. Create .*\?)");
  if (std::regex_match(text, created)) return RunBoxKind::information;
  if (text == "No appointment was created in Solvane: the converter read none in this export.") {
    return RunBoxKind::information;
  }
  // Only the start and end are compared, so what stands between may vary and may hold line breaks,
  // which "." in a pattern would not match.
  if (text.starts_with("The export \"") &&
      text.ends_with("\n\nConvert anyway, as the converter reads it?")) {
    return RunBoxKind::export_warning;
  }
  if (std::regex_match(text, before)) return RunBoxKind::question;
  return RunBoxKind::other;
}

int default_button_of(HWND box) {
  for (const int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
    const HWND button = GetDlgItem(box, id);
    // The button type is a number in the low style bits, not a flag, so it is masked out and
    // compared whole.
    if (button != nullptr && IsWindowVisible(button) &&
        (GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      return id;
    }
  }
  return 0;
}

}  // namespace e2e
