// Bad input through the real window: each case ends as the program's rules say, posts what it
// may and nothing else, and leaves the export byte for byte as it was. Where the program
// answers with an error box, its text is checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app_process.h"
#include "e2e_paths.h"
#include "journal.h"
#include "window_probe.h"

namespace e2e {
namespace {

const std::string header = "\"Private\",\"Category\",\"Start\",\"End\",\"Text\"\r\n";
const std::string one_appointment =
    header + "0,\"\",\"2026-02-02 08:15\",\"2026-02-02 08:45\",\"Planning\",\"\",\"\",0\r\n";
const std::string kind = R"( class="SV.MESSAGE.APPOINTMENT" kind=3 )";
const std::string session_calls = "Session#1 Login,Session#1 RootAccount,Account#2 Calendar";

// What a Convert click ended with: the caption and text of the box it showed, if any.
struct Outcome {
  std::string caption;
  std::string text;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  if (outcome.caption.empty()) return out << "no box";
  return out << "box \"" << outcome.caption << "\": " << outcome.text;
}

const Outcome silent{};
Outcome open_error() { return {"Error", "Unable to open file."}; }

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

class BadInputTest : public testing::Test {
 protected:
  std::string write_export(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "\\" + name;
    write_file(path, bytes);
    return path;
  }

  // Presses Convert, answers the box the run shows, and waits for the command to return.
  static Outcome convert(AppProcess& app) {
    Outcome seen;
    Press convert(app.window().Button1);
    while (!convert.done()) {
      const HWND box = find_window(app.id(), "#32770");
      const auto texts = box == nullptr ? std::nullopt : texts_of_box(box);
      // The end box and the ledger's questions are the process watcher's to answer.
      if (texts && run_box_kind(texts->caption, texts->text) == RunBoxKind::other) {
        EXPECT_TRUE(seen.caption.empty()) << "one box only";
        seen = {texts->caption, texts->text};
        press_ok(box);
        wait_until([&] { return !IsWindow(box); });
      }
      Sleep(20);
    }
    EXPECT_TRUE(convert.finished());
    EXPECT_TRUE(app.running()) << "the program stays";
    return seen;
  }

  // Invocations as "Object Member,..." and the appointments, from the journal so far.
  std::string calls() const { return joined(Journal::read(journal_).invocations()); }
  std::vector<std::string> appointments() const {
    return Journal::read(journal_).starting_with("appointment ");
  }

  std::string folder_ =
      fresh_work_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string journal_ = folder_ + "\\journal.txt";
};

// The reading stops at the first Ctrl-Z: only the discarded first line is ever read, however
// many there are (here also across the 64 KiB blocks of the copy and the reader).
TEST_F(BadInputTest, AFileOfOnlyCtrlZPostsNothing) {
  AppProcess app(journal_);
  for (const std::size_t count : {std::size_t{1}, std::size_t{70000}}) {
    SCOPED_TRACE(count);
    const std::string bytes(count, '\x1A');
    const std::string path = write_export("ctrl-z " + std::to_string(count) + ".txt", bytes);
    set_text(app.window().Edit1, path);
    EXPECT_EQ(convert(app), silent);
    EXPECT_EQ(text_of(app.window().Button1), "&Convert");
    EXPECT_EQ(read_file(folder_ + "\\svcnvt.cvt"), bytes) << "copied like any other byte";
    EXPECT_EQ(read_file(path), bytes);
  }
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  EXPECT_EQ(calls(), session_calls + ",Session#4 Login,Session#4 RootAccount,Account#5 Calendar");
  EXPECT_TRUE(appointments().empty());
}

// An export that will not be read whole is put to the user before the login, No first: No
// opens no session and writes nothing; Yes converts it as the converter reads it. A run that
// then created nothing says so.
TEST_F(BadInputTest, AnExportNotReadWholeIsPutToTheUserBeforeTheLogin) {
  const std::string appointment =
      "0,\"\",\"2026-02-02 08:15\",\"2026-02-02 08:45\",\"Planning\",\"\",\"\",0\r\n";
  const std::string after_ctrl_z = header + appointment + "\x1A" + appointment + appointment;
  const std::string ctrl_z = write_export("ctrl-z.txt", after_ctrl_z);
  std::string lf_only = header + appointment;
  for (std::size_t at = lf_only.find("\r\n"); at != std::string::npos;
       at = lf_only.find("\r\n", at)) {
    lf_only.erase(at, 1);
  }
  const std::string lf = write_export("lf-only.txt", lf_only);
  {
    AppProcess app(journal_);
    app.decline_export_warnings();
    set_text(app.window().Edit1, ctrl_z);
    EXPECT_EQ(convert(app), silent);
    ASSERT_EQ(app.export_warning_texts().size(), 1u);
    EXPECT_EQ(app.export_warning_texts()[0],
              "The export \"" + ctrl_z + "\" will not be read whole, or not as it was meant:\n\n"
              "Line 3 holds a Ctrl-Z (an end-of-file mark), where reading stops: the " +
                  std::to_string(2 * appointment.size()) +
                  " bytes after it are never read.\n\nConvert anyway, as the converter reads it?");
    EXPECT_EQ(app.run_boxes()[0].default_button, IDNO);
    EXPECT_EQ(app.close(), std::optional<DWORD>(0));
    EXPECT_EQ(calls(), "") << "no session";
    EXPECT_FALSE(std::filesystem::exists(folder_ + "\\svcnvt.cvt")) << "nothing written";
  }
  AppProcess app(journal_);
  for (const std::string& path : {ctrl_z, lf}) {
    set_text(app.window().Edit1, path);
    EXPECT_EQ(convert(app), silent);
  }
  EXPECT_EQ(app.export_warning_texts().size(), 2u);
  EXPECT_NE(app.export_warning_texts()[1].find("No line of the export is read as an appointment"),
            std::string::npos);
  EXPECT_EQ(app.end_texts(),
            (std::vector<std::string>{
                "1 appointment was created in Solvane.",
                "No appointment was created in Solvane: the converter read none in this export."}));
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  EXPECT_EQ(appointments().size(), 1u);
  EXPECT_EQ(read_file(ctrl_z), after_ctrl_z);
}

// A NUL is a character like any other: it stays in every text, also where it would end a C
// string, and a NUL in column 1 is not the digit 0.
TEST_F(BadInputTest, NulBytesInsideTextsArePostedAsTheyStand) {
  using namespace std::string_literals;
  const std::string bytes =
      "head\0er\r\n"s +
      "1,\"cat\0egory\",\"2026-03-04 10:00\",\"2026-03-04 11:00\",\"Sub\0ject\r\nsecond\0line\","
      "\"pl\0ace\",\"no\0tes\",0\r\n"s +
      "\0,\"\",\"2026-03-05 10:00\",\"2026-03-0\0 11:00\",\"\0\",\"\",\"\",\0\r\n"s;
  const std::string path = write_export("zeros.txt", bytes);
  AppProcess app(journal_);
  set_text(app.window().Edit1, path);
  EXPECT_EQ(convert(app), silent);
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  EXPECT_EQ(appointments(),
            (std::vector<std::string>{
                "appointment Appointment#5" + kind +
                    R"(subject=BSTR:"Sub\u0000ject" StartDate=BSTR:"03/04/2026 10:00" )"
                    R"(EndDate=BSTR:"03/04/2026 11:00" )"
                    R"(BodyText=BSTR:"Sub\u0000ject\r\nsecond\u0000line" Personal=BOOL:-1 )"
                    R"(OnCalendar=BOOL:-1)",
                "appointment Appointment#7" + kind +
                    R"(subject=BSTR:"\u0000" StartDate=BSTR:"03/05/2026 10:00" )"
                    R"(EndDate=BSTR:"03/0\u0000/2026 11:00" Personal=BOOL:-1 OnCalendar=BOOL:-1)",
            }));
  EXPECT_EQ(read_file(path), bytes);
}

// The intermediate file cannot be created beside the export: the run reads the export to its
// end, posts nothing and says so; the next run, with a usable export, works.
class IntermediateFileTest : public BadInputTest {
 protected:
  void expect_creation_reported(const std::string& folder) {
    const std::string path = folder + "\\export.txt";
    const std::string bytes = read_file(path);
    ASSERT_FALSE(bytes.empty());
    AppProcess app(journal_);
    set_text(app.window().Edit1, path);
    EXPECT_EQ(convert(app), (Outcome{"Error", "Unable to create the intermediate file \"" + folder +
                                                  "\\svcnvt.cvt\": Access denied. "
                                                  "No appointments were converted."}));
    EXPECT_EQ(text_of(app.window().Button1), "&Convert");
    EXPECT_EQ(calls(), session_calls);
    EXPECT_EQ(read_file(path), bytes);

    set_text(app.window().Edit1, write_export("export.txt", one_appointment));
    EXPECT_EQ(convert(app), silent);
    EXPECT_EQ(app.close(), std::optional<DWORD>(0));
    EXPECT_EQ(appointments().size(), 1u) << "only the second run posted";
  }
};

TEST_F(IntermediateFileTest, AnExportInAReadOnlyFolder) {
  const std::string folder = windows_path(A5_READ_ONLY_FOLDER);
  if (const HANDLE probe = CreateFileA((folder + "\\probe").c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << folder << " could not be made read-only here (read-only-folder.sh)";
  }
  expect_creation_reported(folder);
}

TEST_F(IntermediateFileTest, AFolderStandsWhereTheIntermediateFileGoes) {
  const std::string folder = folder_ + "\\blocked";
  std::filesystem::create_directories(folder + "\\svcnvt.cvt");
  write_file(folder + "\\export.txt", one_appointment);
  expect_creation_reported(folder);
}

TEST_F(BadInputTest, AFolderAsTheFileNameCannotBeOpened) {
  const std::string folder = folder_ + "\\exports";
  std::filesystem::create_directories(folder);
  AppProcess app(journal_);
  for (const std::string& name : {folder, folder + "\\"}) {
    SCOPED_TRACE(name);
    set_text(app.window().Edit1, name);
    EXPECT_EQ(convert(app), open_error());
    EXPECT_EQ(text_of(app.window().Button1), "&Convert File");
  }
  EXPECT_FALSE(file_exists(journal_)) << "no session was opened";
  EXPECT_FALSE(file_exists(folder + "\\svcnvt.cvt"));
  EXPECT_FALSE(file_exists(folder_ + "\\svcnvt.cvt"));
}

// A name is used up to its first 259 characters. The export's own name has 259; a longer
// name converts the file that its first 259 characters name, unless the intermediate file's
// path, cut the same way, would name the export itself.
TEST_F(BadInputTest, NamesOf259And260And300Characters) {
  ASSERT_LT(folder_.size(), 200u) << "room for a file name";
  const std::string name259 = folder_ + "\\" + std::string(258 - folder_.size() - 4, 'n') + ".txt";
  ASSERT_EQ(name259.size(), 259u);
  write_file(name259, one_appointment);
  const std::string refusal = "The file \"" + name259 +
                              "\" is the converter's own intermediate file and cannot be "
                              "converted. Please choose the export file instead.";
  struct Row {
    std::string name;
    Outcome outcome;
    std::size_t posted;
  };
  const std::vector<Row> rows{
      {name259, silent, 1},
      {name259 + "x", silent, 1},
      {name259 + std::string(41, 'y'), silent, 1},
      {name259 + "\\" + std::string(40, 'z'), {"Error", refusal}, 0},
  };
  AppProcess app(journal_);
  app.create_all_again_always();  // each row posts the one appointment again
  std::size_t posted = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name.size());
    set_text(app.window().Edit1, row.name);
    EXPECT_EQ(convert(app), row.outcome);
    posted += row.posted;
    EXPECT_EQ(appointments().size(), posted);
    EXPECT_EQ(read_file(name259), one_appointment);
  }
  EXPECT_EQ(read_file(folder_ + "\\svcnvt.cvt"), one_appointment);
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
}

// A name that the system code page (1252) cannot hold can name no file the program opens.
// Keystrokes of such characters reach the field as '?'; a pasted name stays in the field as
// it was, and reading it must not turn it into a look-alike name (an A for an A with a macron) of
// another file.
TEST_F(BadInputTest, ANameTheCodePageCannotHoldIsNotOpened) {
  const std::wstring wide_folder(folder_.begin(), folder_.end());
  const std::wstring typed = wide_folder + L"\\\u65E5\u672C.txt";  // two CJK characters
  const std::wstring pasted = wide_folder + L"\\\u0100pfel \u0141odz.txt";
  const std::string look_alike = write_export("Apfel Lodz.txt", one_appointment);
  for (const std::wstring& name : {typed, pasted}) {
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, one_appointment.data(), static_cast<DWORD>(one_appointment.size()), &written,
              nullptr);
    CloseHandle(file);
  }

  AppProcess app(journal_);
  const HWND field = app.window().Edit1;
  for (const wchar_t c : typed) PostMessageW(field, WM_CHAR, c, 1);
  barrier(app.window().Memo1);
  EXPECT_EQ(text_of(field), folder_ + "\\??.txt");
  EXPECT_EQ(convert(app), open_error());

  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pasted.c_str()), SMTO_NORMAL,
                      10000, &ignored);
  EXPECT_EQ(convert(app), open_error());

  EXPECT_FALSE(file_exists(journal_)) << "no session was opened";
  EXPECT_FALSE(file_exists(folder_ + "\\svcnvt.cvt"));
  EXPECT_EQ(read_file(look_alike), one_appointment);
}

// Another program holds the export. The converter reads it sharing reading and writing, so
// only a holder that does not let others read it stops the open; once it lets go, the same
// window converts the file.
TEST_F(BadInputTest, AnExportAnotherProgramHoldsOpen) {
  struct Row {
    const char* holder;
    DWORD access;
    DWORD sharing;
    bool opens;
  };
  const std::vector<Row> rows{
      {"reading, sharing nothing", GENERIC_READ, 0, false},
      {"writing, sharing writing only", GENERIC_WRITE, FILE_SHARE_WRITE, false},
      {"writing, sharing reading only", GENERIC_WRITE, FILE_SHARE_READ, true},
  };
  const std::string path = write_export("held.txt", one_appointment);
  AppProcess app(journal_);
  app.create_all_again_always();  // each row posts the one appointment again
  std::size_t posted = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.holder);
    std::filesystem::remove(folder_ + "\\svcnvt.cvt");
    const HANDLE held = CreateFileA(path.c_str(), row.access, row.sharing, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    set_text(app.window().Edit1, path);
    EXPECT_EQ(convert(app), row.opens ? silent : open_error());
    if (row.opens) ++posted;
    EXPECT_EQ(appointments().size(), posted);
    CloseHandle(held);
    if (!row.opens) {
      EXPECT_FALSE(file_exists(folder_ + "\\svcnvt.cvt"));
      EXPECT_EQ(convert(app), silent) << "once the holder has let go";
      ++posted;
      EXPECT_EQ(appointments().size(), posted);
    }
    EXPECT_EQ(read_file(path), one_appointment);
  }
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace e2e
