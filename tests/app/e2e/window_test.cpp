// The window as the user meets it: its controls against the layout table, the keyboard, a
// resize, and what the screen shows.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "app_process.h"
#include "e2e_paths.h"
#include "screenshot.h"
#include "window_probe.h"

namespace e2e {
namespace {

// The control is named by a pointer to member, so one table serves the window of whichever
// AppProcess a test has started.
struct ControlRow {
  const char* name;
  HWND MainWindow::*control;
  const char* class_name;
  RECT design;  // left, top, right, bottom at 13 px text
};

// Turns a size into edges: (40, 32, 345, 21) gives right 385 and bottom 53.
RECT from_size(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

// The layout table, at the design text height of 13 px.
const std::vector<ControlRow>& table() {
  static const std::vector<ControlRow> rows{
      {"Label1", &MainWindow::Label1, "Static", from_size(16, 32, 19, 13)},
      {"Edit1", &MainWindow::Edit1, "Edit", from_size(40, 32, 345, 21)},
      {"Button1", &MainWindow::Button1, "Button", from_size(48, 208, 345, 25)},
      {"BitBtn1", &MainWindow::BitBtn1, "Button", from_size(392, 32, 65, 25)},
      {"Memo1", &MainWindow::Memo1, "Edit", from_size(40, 64, 417, 129)},
  };
  return rows;
}

// The text height and label size of the window's font on this screen, measured here.
struct FontMeasure {
  int text_height = 13;
  SIZE label{};
};

FontMeasure measure_font() {
  HDC screen = GetDC(nullptr);
  // A negative height asks for the character height without internal leading. 8 points at 96 dpi
  // are 8 * 96 / 72, rounded to 11, so the height passed is -11.
  HFONT font = CreateFontA(-MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL,
                           FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
  HGDIOBJ old = SelectObject(screen, font);
  TEXTMETRICA metrics{};
  GetTextMetricsA(screen, &metrics);
  FontMeasure measure;
  measure.text_height = metrics.tmHeight;
  GetTextExtentPoint32A(screen, "File:", 5, &measure.label);
  // The font must be out of the device context before it is deleted, so the old one goes back
  // first.
  SelectObject(screen, old);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  return measure;
}

// Scales the design by the measured text height over 13. At a height of 16, Edit1's left edge goes
// from 40 to 49 and its width from 345 to 425, which puts its right edge at 474.
RECT expected_rect(const ControlRow& row, const FontMeasure& font) {
  const auto scale = [&](LONG v) { return MulDiv(v, font.text_height, 13); };
  RECT r{scale(row.design.left), scale(row.design.top), 0, 0};
  // The label is as large as its measured text, so the size in its table row is not used; only its
  // position is scaled.
  if (std::string(row.name) == "Label1") {
    r.right = r.left + font.label.cx;
    r.bottom = r.top + font.label.cy;
  } else {
    r.right = r.left + scale(row.design.right - row.design.left);
    r.bottom = r.top + scale(row.design.bottom - row.design.top);
  }
  return r;
}

// Position and size as text, so that a failed comparison prints both rectangles readably.
std::string describe(const RECT& r) {
  std::ostringstream out;
  out << "(" << r.left << "," << r.top << " " << r.right - r.left << "x" << r.bottom - r.top << ")";
  return out.str();
}

LONG_PTR style_of(HWND window) { return GetWindowLongPtrA(window, GWL_STYLE); }

// Each test gets its own folder and its own running program. The members depend on their order:
// app_ takes its journal path from folder_, and w_ refers into app_.
class WindowTest : public testing::Test {
 protected:
  std::string folder_ =
      fresh_work_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
  AppProcess app_{folder_ + "\\journal.txt"};
  const MainWindow& w_ = app_.window();
};

TEST_F(WindowTest, FormIsCentredWithItsCaptionSizeAndFrame) {
  EXPECT_EQ(class_of(w_.form), "TForm1");
  EXPECT_EQ(text_of(w_.form), "Agendra 5 Appointment Conversion Tool v1.00");
  RECT outer{};
  GetWindowRect(w_.form, &outer);
  EXPECT_EQ(outer.right - outer.left, 477);
  EXPECT_EQ(outer.bottom - outer.top, 276);
  // On a screen 1024 wide the left edge is (1024 - 477) / 2 = 273. A screen narrower than the
  // window would give a negative number, hence the 0.
  EXPECT_EQ(outer.left, std::max(0, (GetSystemMetrics(SM_CXSCREEN) - 477) / 2));
  EXPECT_EQ(outer.top, std::max(0, (GetSystemMetrics(SM_CYSCREEN) - 276) / 2));
  const LONG_PTR frame = WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CAPTION;
  // Compared with the whole mask because every bit is required; WS_CAPTION alone is two bits, and
  // a test for non-zero would pass with one of them.
  EXPECT_EQ(style_of(w_.form) & frame, frame);
  EXPECT_EQ(GetMenu(w_.form), nullptr);
  // The task-bar entry belongs to the application window, which owns the form.
  const HWND owner = GetWindow(w_.form, GW_OWNER);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(text_of(owner), "Agendra 5 Converter");
}

TEST_F(WindowTest, ControlsMatchTheLayoutTable) {
  const FontMeasure font = measure_font();
  for (const auto& row : table()) {
    const HWND control = w_.*row.control;
    // Ends the test here, since the checks that follow need a real window.
    ASSERT_NE(control, nullptr) << row.name;
    EXPECT_EQ(class_of(control), row.class_name) << row.name;
    EXPECT_EQ(describe(rect_in_parent(control)), describe(expected_rect(row, font))) << row.name;
  }
  EXPECT_EQ(text_of(w_.Label1), "File:");
  EXPECT_EQ(text_of(w_.Edit1), "");
  EXPECT_EQ(text_of(w_.Button1), "&Convert File");
  EXPECT_EQ(text_of(w_.BitBtn1), "&Open");
}

TEST_F(WindowTest, ControlSettings) {
  DWORD_PTR limit = 0;
  // If no answer comes within five seconds the limit stays 0 and the check below fails.
  SendMessageTimeoutA(w_.Edit1, EM_GETLIMITTEXT, 0, 0, SMTO_NORMAL, 5000, &limit);
  EXPECT_EQ(limit, 0x7FFFFFFEu) << "the file field has no length limit";
  // Neither button is a default button, so Enter presses nothing.
  EXPECT_NE(style_of(w_.Button1) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_NE(style_of(w_.BitBtn1) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  const LONG_PTR memo = style_of(w_.Memo1);
  EXPECT_TRUE(memo & ES_MULTILINE);
  EXPECT_TRUE(memo & ES_WANTRETURN);
  EXPECT_FALSE(memo & ES_READONLY);
  EXPECT_FALSE(memo & (WS_VSCROLL | WS_HSCROLL)) << "no scroll bars";
  // A multiline edit control without this style wraps its lines at the right edge.
  EXPECT_FALSE(memo & ES_AUTOHSCROLL) << "word wrap";
  EXPECT_FALSE(style_of(w_.Label1) & WS_TABSTOP);
}

TEST_F(WindowTest, InstructionsHoldTheTenLines) {
  std::vector<std::string> lines;
  // WM_GETTEXT gives the text without the breaks that word wrap shows, so a long line is still one
  // line here, however the memo displays it.
  std::istringstream in(text_of(w_.Memo1));
  for (std::string line; std::getline(in, line);) {
    // The control ends its lines with "\r\n" and getline removes only the '\n'. The empty line in
    // the middle is kept as an entry of its own.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  const std::vector<std::string> expected{
      "1) Export appointments from Agendra to a Text (ascii delimited) file.",
      "   (use default settings and field mappings)",
      "2) Run Solvane as target user.",
      "3) Select Agendra export file from step 1.",
      "4) Click Convert.",
      "",
      "For questions or suggestions email " A5_SUPPORT_EMAIL,
      "This program is supported on an as available basis and is",
      "offered free of charge to users migrating to Solvane.",
      "The source code of this program is available on request.",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(WindowTest, FocusStartsInTheFileFieldAndTabFollowsTheOrder) {
  EXPECT_EQ(focus_of(app_.thread()), w_.Edit1);
  // Focus starts in Edit1, so the list begins with the control after it and ends with Edit1, which
  // closes the circle.
  const std::vector<HWND> order{w_.Button1, w_.BitBtn1, w_.Memo1, w_.Edit1};
  for (HWND next : order) {
    const HWND focus = focus_of(app_.thread());
    // Posted to the focused control, so that the key passes through the program's message loop,
    // where Tab is turned into a change of focus; a sent message would skip the loop.
    PostMessageA(focus, WM_KEYDOWN, VK_TAB, 1);
    // The two top bits say that the key was down and is now being released, as in a real key-up.
    PostMessageA(focus, WM_KEYUP, VK_TAB, 0xC0000001);
    // The controls share one thread and so one queue; a marker posted to the memo is handled after
    // keys posted to another control.
    barrier(w_.Memo1);
    EXPECT_EQ(focus_of(app_.thread()), next) << "Tab from " << class_of(focus);
  }
}

TEST_F(WindowTest, EnterInTheFileFieldAndEscInTheMemoDoNothing) {
  PostMessageA(w_.Edit1, WM_KEYDOWN, VK_RETURN, 1);
  PostMessageA(w_.Edit1, WM_KEYUP, VK_RETURN, 0xC0000001);
  PostMessageA(w_.Memo1, WM_KEYDOWN, VK_ESCAPE, 1);
  PostMessageA(w_.Memo1, WM_KEYUP, VK_ESCAPE, 0xC0000001);
  // Without this wait the checks for nothing having happened could pass before the keys were
  // handled.
  barrier(w_.Memo1);
  EXPECT_EQ(find_window(app_.id(), "#32770"), nullptr) << "no run was started";
  EXPECT_TRUE(app_.running());
  EXPECT_FALSE(file_exists(folder_ + "\\journal.txt")) << "no session was opened";
}

TEST_F(WindowTest, ResizingAndMaximisingMoveNoControl) {
  std::vector<std::string> before;
  // Kept in table order, so before[i] belongs to table()[i] in both loops below.
  for (const auto& row : table()) before.push_back(describe(rect_in_parent(w_.*row.control)));
  // SWP_NOMOVE makes the two zeros count for nothing; only the size changes.
  SetWindowPos(w_.form, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  barrier(w_.Memo1);
  for (std::size_t i = 0; i < table().size(); ++i) {
    EXPECT_EQ(describe(rect_in_parent(w_.*table()[i].control)), before[i]) << table()[i].name;
  }
  ShowWindow(w_.form, SW_MAXIMIZE);
  barrier(w_.Memo1);
  // Compared with the positions from before the first resize, so small shifts cannot add up
  // unseen.
  for (std::size_t i = 0; i < table().size(); ++i) {
    EXPECT_EQ(describe(rect_in_parent(w_.*table()[i].control)), before[i]) << table()[i].name;
  }
}

// Started minimised, the program is minimised to its task-bar entry, and restoring that
// entry shows the window as it would have opened.
TEST(WindowStart, MinimisedStartMinimisesTheProgramAndRestoresTheWindow) {
  const std::string folder = fresh_work_folder("MinimisedStart");
  // The fixture starts the program with the default show command, so this test starts its own.
  AppProcess app(folder + "\\journal.txt", {}, SW_SHOWMINNOACTIVE);
  const HWND form = app.window().form;
  const HWND application = GetWindow(form, GW_OWNER);
  ASSERT_NE(application, nullptr);
  EXPECT_TRUE(IsIconic(application));
  // Only the owner is minimised; the form keeps its normal state.
  EXPECT_FALSE(IsIconic(form));
  PostMessageA(application, WM_SYSCOMMAND, SC_RESTORE, 0);
  // The restore command is posted, so its effect has to be waited for.
  EXPECT_TRUE(wait_until([&] { return !IsIconic(application) && IsWindowVisible(form); }));
  EXPECT_FALSE(IsIconic(form));
  RECT outer{};
  GetWindowRect(form, &outer);
  EXPECT_EQ(outer.right - outer.left, 477);
  EXPECT_EQ(outer.left, std::max(0, (GetSystemMetrics(SM_CXSCREEN) - 477) / 2));
}

// The pixel just outside each edge of a control is the form's background, the one just
// inside is not: the control stands where the table puts it.
void expect_edges(const Image& client, const RECT& r, const char* name, std::uint32_t face) {
  // Each edge is probed at its middle, away from the corners.
  const int mid_x = (r.left + r.right) / 2;
  const int mid_y = (r.top + r.bottom) / 2;
  EXPECT_EQ(client.at(r.left - 1, mid_y), face) << name << " left";
  EXPECT_NE(client.at(r.left, mid_y), face) << name << " left";
  // A RECT's right and bottom lie just outside it. With left 40 and right 385, the pixels at 39
  // and 385 must be background and those at 40 and 384 must not.
  EXPECT_EQ(client.at(r.right, mid_y), face) << name << " right";
  EXPECT_NE(client.at(r.right - 1, mid_y), face) << name << " right";
  EXPECT_EQ(client.at(mid_x, r.top - 1), face) << name << " top";
  EXPECT_NE(client.at(mid_x, r.top), face) << name << " top";
  EXPECT_EQ(client.at(mid_x, r.bottom), face) << name << " bottom";
  EXPECT_NE(client.at(mid_x, r.bottom - 1), face) << name << " bottom";
}

TEST_F(WindowTest, ScreenShowsTheLayout) {
  RECT outer{};
  GetWindowRect(w_.form, &outer);
  // Written before the checks, so the picture is there even when one of them fails.
  write_png(capture_screen(outer), screenshot_path());

  RECT client{};
  GetClientRect(w_.form, &client);
  // With the capture starting at the client area's corner, image coordinates equal the form's
  // client coordinates, and rect_in_parent can be used on the image directly.
  MapWindowPoints(w_.form, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  const Image image = capture_screen(client);
  const std::uint32_t face = rgb_of(GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(image.at(4, 4), face) << "button-face background";
  for (const auto& row : table()) {
    // The label has text but no frame, so the pixels at the middle of its edges may well be
    // background.
    if (std::string(row.name) == "Label1") continue;
    expect_edges(image, rect_in_parent(w_.*row.control), row.name, face);
  }
  // The label's text is drawn inside its rectangle.
  const RECT label = rect_in_parent(w_.Label1);
  bool label_drawn = false;
  for (int y = label.top; y < label.bottom; ++y) {
    // One pixel that differs from the background is enough.
    for (int x = label.left; x < label.right; ++x) label_drawn |= image.at(x, y) != face;
  }
  EXPECT_TRUE(label_drawn);
  // The Open glyph: yellow rays are drawn, olive (its transparent colour) is not.
  const RECT open = rect_in_parent(w_.BitBtn1);
  int yellow = 0, olive = 0;
  for (int y = open.top; y < open.bottom; ++y) {
    for (int x = open.left; x < open.right; ++x) {
      // Each comparison adds 1 or 0, so the sums count pixels of exactly that colour.
      yellow += image.at(x, y) == 0xFFFF00u;
      olive += image.at(x, y) == 0x808000u;
    }
  }
  EXPECT_GT(yellow, 5);
  EXPECT_EQ(olive, 0);
}

}  // namespace
}  // namespace e2e
