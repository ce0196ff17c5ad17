// The Open command: the system's file-open dialog puts the chosen name into the file field.
#include <gtest/gtest.h>

#include <algorithm>

#include "app_process.h"
#include "e2e_paths.h"
#include "window_probe.h"

namespace e2e {
namespace {

constexpr int file_name_combo = 0x47C;  // cmb13
constexpr int file_name_edit = 0x480;   // edt1

HWND file_name_box(HWND dialog) {
  const HWND combo = GetDlgItem(dialog, file_name_combo);
  return combo != nullptr ? combo : GetDlgItem(dialog, file_name_edit);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

class OpenTest : public testing::Test {
 protected:
  std::string folder_ =
      fresh_work_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
  AppProcess app_{folder_ + "\\journal.txt"};

  HWND wait_for_dialog() {
    const HWND dialog = wait_for_window(app_.id(), "#32770");
    if (dialog != nullptr) wait_until([&] { return file_name_box(dialog) != nullptr; });
    return dialog;
  }
  void answer(HWND dialog, int button) {
    PostMessageA(GetDlgItem(dialog, button), BM_CLICK, 0, 0);
    EXPECT_TRUE(wait_until([&] { return !IsWindow(dialog); }));
  }
};

TEST_F(OpenTest, OkPutsTheChosenNameIntoTheFieldAndCancelChangesNothing) {
  // Alt+O opens the dialog; a name of a file that does not exist is accepted.
  PostMessageA(app_.window().Edit1, WM_SYSCHAR, 'o', 0x20000001);
  HWND dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr) << "Alt+O showed the dialog";
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), app_.window().form);
  EXPECT_FALSE(IsWindowEnabled(app_.window().form)) << "modal";
  const std::string chosen = folder_ + "\\chosen.txt";
  set_text(file_name_box(dialog), chosen);
  answer(dialog, IDOK);
  barrier(app_.window().Memo1);
  EXPECT_EQ(lower(text_of(app_.window().Edit1)), lower(chosen));

  // The next dialog shows the name of the last OK, not the field's text; Cancel keeps the field.
  set_text(app_.window().Edit1, "typed by hand");
  Press open(app_.window().BitBtn1);
  dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(lower(text_of(file_name_box(dialog))).ends_with("chosen.txt"))
      << text_of(file_name_box(dialog));
  set_text(file_name_box(dialog), folder_ + "\\other.txt");
  answer(dialog, IDCANCEL);
  ASSERT_TRUE(open.finished());
  EXPECT_EQ(text_of(app_.window().Edit1), "typed by hand");
  EXPECT_TRUE(IsWindowEnabled(app_.window().form));
}

// A relative A5CONVERT_LEDGER names a file of the folder the program started in: the Open
// dialog, which moves the current folder to the chosen file's, does not move the ledger.
TEST(OpenCommand, ARelativeLedgerStaysWhereTheProgramStarted) {
  const std::string folder = fresh_work_folder("ARelativeLedgerStaysWhereTheProgramStarted");
  std::string start(MAX_PATH, '\0');
  start.resize(GetCurrentDirectoryA(MAX_PATH, start.data()));
  const std::string name = "relative-ledger-test.ledger";
  const std::string started_in = start + "\\" + name;
  DeleteFileA(started_in.c_str());
  const std::string export_path = folder + "\\export.txt";
  write_file(export_path,
             "header\r\n0,\"\",\"2026-02-02 08:15\",\"2026-02-02 08:45\",\"Planning\",\"\",\"\",0\r\n");
  {
    AppProcess app(folder + "\\journal.txt", {}, std::nullopt, name);
    Press open(app.window().BitBtn1);
    const HWND dialog = wait_for_window(app.id(), "#32770");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(wait_until([&] { return file_name_box(dialog) != nullptr; }));
    set_text(file_name_box(dialog), export_path);
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(open.finished());
    Press convert(app.window().Button1);
    ASSERT_TRUE(convert.finished());
    EXPECT_EQ(app.end_texts(), std::vector<std::string>{"1 appointment was created in Solvane."});
    EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  }
  EXPECT_TRUE(file_exists(started_in)) << "the ledger is where the program started";
  EXPECT_FALSE(file_exists(folder + "\\" + name)) << "not in the chosen file's folder";
  DeleteFileA(started_in.c_str());
}

}  // namespace
}  // namespace e2e
