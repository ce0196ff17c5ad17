// Convert runs through the real window into the stand-in server: a whole conversion, the
// run's own error boxes, a failed login and a failure while posting.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "app_process.h"
#include "e2e_paths.h"
#include "journal.h"
#include "window_probe.h"

namespace e2e {
namespace {

// For the test's life, the stand-in's in-process server is registered in the other build's
// view of the registry only, as a Solvane of the other bitness registers it; then put back.
class ServerInTheOtherView {
 public:
  ServerInTheOtherView() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kServerKey, 0, KEY_QUERY_VALUE | kOwnView, &key) !=
        ERROR_SUCCESS) {
      return;
    }
    std::array<char, MAX_PATH + 1> dll{};
    DWORD size = MAX_PATH;
    DWORD type = 0;
    const LSTATUS read = RegQueryValueExA(key, nullptr, nullptr, &type,
                                          reinterpret_cast<BYTE*>(dll.data()), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ) return;
    dll_ = dll.data();
    moved_ = RegDeleteKeyExA(HKEY_CLASSES_ROOT, kServerKey, kOwnView, 0) == ERROR_SUCCESS &&
             write(kOtherView);
  }
  ~ServerInTheOtherView() {
    if (dll_.empty()) return;
    RegDeleteKeyExA(HKEY_CLASSES_ROOT, kServerKey, kOtherView, 0);
    write(kOwnView);
  }
  ServerInTheOtherView(const ServerInTheOtherView&) = delete;
  ServerInTheOtherView& operator=(const ServerInTheOtherView&) = delete;

  bool moved() const { return moved_; }

 private:
  static constexpr const char* kServerKey =
      "CLSID\\{766964C2-A6B9-4CAE-B849-7242F6E3474C}\\InprocServer32";
  static constexpr REGSAM kOwnView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  static constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

  bool write(REGSAM view) const {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, kServerKey, 0, nullptr, 0, KEY_SET_VALUE | view,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    const char model[] = "Apartment";
    const bool written =
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dll_.c_str()),
                       static_cast<DWORD>(dll_.size() + 1)) == ERROR_SUCCESS &&
        RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model),
                       sizeof(model)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
  }

  std::string dll_;
  bool moved_ = false;
};

class ConvertTest : public testing::Test {
 protected:
  std::string folder_ =
      fresh_work_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string journal_ = folder_ + "\\journal.txt";

  std::string write_export(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "\\" + name;
    write_file(path, bytes);
    return path;
  }
  std::string copy_sample() { return write_export("export.txt", read_file(sample_export_path())); }

  // Presses Convert, expects the run's error box with `text` and dismisses it.
  static void expect_error_box(AppProcess& app, const std::string& text) {
    Press convert(app.window().Button1);
    const MessageBoxSeen box = wait_for_message_box(app.id(), "Error");
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.buttons, 1) << "one OK";
    press_ok(box.window);
    EXPECT_TRUE(convert.finished());
  }
};

// The pointer shapes over the window's parts.
struct PointersSeen {
  HCURSOR form, button1, edit1, bitbtn1, memo1;
  friend bool operator==(const PointersSeen&, const PointersSeen&) = default;
};

PointersSeen pointers(const MainWindow& w) {
  return {pointer_over(w.form), pointer_over(w.Button1), pointer_over(w.Edit1),
          pointer_over(w.BitBtn1), pointer_over(w.Memo1)};
}

// The calls of one appointment, after the session's Login, RootAccount and Calendar.
std::vector<std::string> appointment_calls(int messages, const std::vector<std::string>& puts) {
  const std::string appointment = "Appointment#" + std::to_string(messages + 1);
  std::vector<std::string> calls{"Calendar#3 Messages",
                                 "Messages#" + std::to_string(messages) + " Add"};
  for (const auto& property : puts) calls.push_back(appointment + " " + property);
  return calls;
}

TEST_F(ConvertTest, ConvertsTheSampleExport) {
  AppProcess app(journal_);
  set_text(app.window().Edit1, copy_sample());
  Press convert(app.window().Button1);
  ASSERT_TRUE(convert.finished());
  EXPECT_EQ(find_window(app.id(), "#32770"), nullptr) << "no message of any kind";
  EXPECT_EQ(text_of(app.window().Button1), "&Convert");
  EXPECT_TRUE(file_exists(folder_ + "\\svcnvt.cvt"));
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));

  const Journal journal = Journal::read(journal_);
  std::vector<std::string> calls{"Session#1 Login", "Session#1 RootAccount", "Account#2 Calendar"};
  for (const auto& part : {
           appointment_calls(4, {"subject", "StartDate", "EndDate", "OnCalendar"}),
           appointment_calls(6, {"subject", "StartDate", "EndDate", "BodyText", "OnCalendar"}),
           appointment_calls(8, {"subject", "StartDate", "EndDate", "Personal", "OnCalendar"}),
           appointment_calls(10, {"subject", "StartDate", "EndDate", "OnCalendar"}),
       }) {
    calls.insert(calls.end(), part.begin(), part.end());
  }
  EXPECT_EQ(journal.invocations(), calls);
  const std::string kind = R"( class="SV.MESSAGE.APPOINTMENT" kind=3 )";
  EXPECT_EQ(journal.starting_with("appointment "),
            (std::vector<std::string>{
                "appointment Appointment#5" + kind +
                    R"(subject=BSTR:"Team stand-up" StartDate=BSTR:"01/12/2026 09:00" )"
                    R"(EndDate=BSTR:"01/12/2026 09:30" OnCalendar=BOOL:-1)",
                "appointment Appointment#7" + kind +
                    R"(subject=BSTR:"Quarterly planning" StartDate=BSTR:"01/14/2026 14:00" )"
                    R"(EndDate=BSTR:"01/14/2026 15:30" BodyText=BSTR:"Quarterly planning\r\n)"
                    R"(Agenda: budget, hiring\r\nBring the figures" OnCalendar=BOOL:-1)",
                "appointment Appointment#9" + kind +
                    R"(subject=BSTR:"Dentist" StartDate=BSTR:"01/16/2026 12:30" )"
                    R"(EndDate=BSTR:"01/16/2026 13:30" Personal=BOOL:-1 OnCalendar=BOOL:-1)",
                "appointment Appointment#11" + kind +
                    R"(subject=BSTR:"Sample review" StartDate=BSTR:"01/19/2026 10:00" )"
                    R"(EndDate=BSTR:"01/19/2026 11:00" OnCalendar=BOOL:-1)",
            }));
  // At the end the session's references go, in this order, while COM is still up.
  const auto& lines = journal.lines;
  const auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  EXPECT_LT(at("release Calendar#3 live=2"), at("release Account#2 live=1"));
  EXPECT_LT(at("release Account#2 live=1"), at("release Session#1 live=0"));
  EXPECT_LT(at("release Session#1 live=0"), at("unload-check live=0 locks=0"));
  EXPECT_EQ(lines.back(), "detach live=0");
}

TEST_F(ConvertTest, EmptyFieldCannotBeOpened) {
  AppProcess app(journal_);
  expect_error_box(app, "Unable to open file.");
  EXPECT_FALSE(file_exists(journal_)) << "no session was opened";
  EXPECT_EQ(text_of(app.window().Button1), "&Convert File");
  EXPECT_TRUE(app.running());
}

TEST_F(ConvertTest, MissingFileCannotBeOpened) {
  AppProcess app(journal_);
  set_text(app.window().Edit1, folder_ + "\\no such export.txt");
  expect_error_box(app, "Unable to open file.");
  EXPECT_FALSE(file_exists(journal_)) << "no session was opened";
  EXPECT_FALSE(file_exists(folder_ + "\\svcnvt.cvt"));
}

TEST_F(ConvertTest, AltCStartsAConversion) {
  AppProcess app(journal_);
  PostMessageA(app.window().Edit1, WM_SYSCHAR, 'c', 0x20000001);  // Alt held
  const MessageBoxSeen box = wait_for_message_box(app.id(), "Error");
  ASSERT_NE(box.window, nullptr) << "Alt+C pressed Convert";
  EXPECT_EQ(box.text, "Unable to open file.");
  press_ok(box.window);
  EXPECT_TRUE(wait_until([&] { return find_window(app.id(), "#32770") == nullptr; }));
}

TEST_F(ConvertTest, FailedLoginEndsTheProgram) {
  AppProcess app(journal_, "Login=exception:Not logged in");
  set_text(app.window().Edit1, copy_sample());
  Press convert(app.window().Button1);
  const MessageBoxSeen box = wait_for_message_box(app.id(), "Error");
  ASSERT_NE(box.window, nullptr);
  EXPECT_EQ(box.text, "Unable to access Solvane!");
  press_ok(box.window);
  EXPECT_EQ(app.wait_for_exit(), std::optional<DWORD>(0));
  EXPECT_FALSE(file_exists(folder_ + "\\svcnvt.cvt"));
  const Journal journal = Journal::read(journal_);
  EXPECT_EQ(journal.invocations(), std::vector<std::string>{"Session#1 Login"});
  EXPECT_EQ(journal.lines.back(), "detach live=0");
}

// A Solvane whose in-process server only the other build can load: the session cannot be
// created, and the default error box names the build to take. Nothing is posted, and with
// the server back in place the same window converts.
TEST_F(ConvertTest, AServerOnlyTheOtherBuildCanLoadIsNamedInTheErrorBox) {
  const std::string advice =
      sizeof(void*) == 8
          ? "Solvane's automation server on this computer is 32-bit. Use the 32-bit converter "
            "(i686)."
          : "Solvane's automation server on this computer is 64-bit. Use the 64-bit converter "
            "(x86_64).";
  AppProcess app(journal_);
  set_text(app.window().Edit1, copy_sample());
  {
    const ServerInTheOtherView moved;
    ASSERT_TRUE(moved.moved());
    Press convert(app.window().Button1);
    const MessageBoxSeen box = wait_for_message_box(app.id(), "Agendra 5 Converter");
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.text, advice);
    press_ok(box.window);
    ASSERT_TRUE(convert.finished());
  }
  EXPECT_TRUE(Journal::read(journal_).starting_with("appointment ").empty());
  Press again(app.window().Button1);
  ASSERT_TRUE(again.finished());
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  EXPECT_EQ(Journal::read(journal_).starting_with("appointment ").size(), 4u);
}

TEST_F(ConvertTest, PostingFailureShowsTheDefaultErrorBoxAndASecondRunWorks) {
  // The second appointment of every session fails, with a text ending in '?'.
  AppProcess app(journal_, "Add=exception:Is the calendar full?@2");
  const PointersSeen idle = pointers(app.window());
  set_text(app.window().Edit1, copy_sample());
  {
    Press convert(app.window().Button1);
    const MessageBoxSeen box = wait_for_message_box(app.id(), "Agendra 5 Converter");
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.text, "Is the calendar full?.") << "the full-stop rule";
    EXPECT_EQ(box.buttons, 1);
    EXPECT_EQ(box.owner, GetWindow(app.window().form, GW_OWNER)) << "owned by the application";
    EXPECT_FALSE(IsWindowEnabled(app.window().form)) << "modal for the program";
    press_ok(box.window);
    ASSERT_TRUE(convert.finished());
  }
  EXPECT_TRUE(app.running());
  EXPECT_TRUE(IsWindowEnabled(app.window().form));
  EXPECT_EQ(text_of(app.window().Button1), "&Convert") << "idle again";
  // Under Wine the pointer that WM_SETCURSOR sets can show a moment late after a modal box
  // (seen once, in a whole test run on 2 busy cores): asked again until it settles.
  PointersSeen after{};
  wait_until([&] { return (after = pointers(app.window())) == idle; }, 2s);
  EXPECT_EQ(after, idle) << "default pointers again";

  // A second run, of one appointment only, goes through.
  const std::string single =
      "header line\r\n"
      "0,\"\",\"2026-02-02 08:15\",\"2026-02-02 08:45\",\"Second run\",\"\",\"\",0\r\n";
  set_text(app.window().Edit1, write_export("single.txt", single));
  Press again(app.window().Button1);
  ASSERT_TRUE(again.finished());
  EXPECT_EQ(find_window(app.id(), "#32770"), nullptr);
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  const auto appointments = Journal::read(journal_).starting_with("appointment ");
  ASSERT_EQ(appointments.size(), 2u);
  EXPECT_NE(appointments[0].find("Team stand-up"), std::string::npos);
  EXPECT_NE(appointments[1].find(R"(subject=BSTR:"Second run")"), std::string::npos);
}

// Input queued behind a Convert click is handled by the run's pump, inside the import: an
// Open click there is dropped, since the run reads the file field as it goes.
TEST_F(ConvertTest, TheRunDropsAnOpenClickQueuedWhileBusy) {
  AppProcess app(journal_);
  const std::string path = copy_sample();
  set_text(app.window().Edit1, path);
  PostMessageA(app.window().Button1, BM_CLICK, 0, 0);
  PostMessageA(app.window().BitBtn1, BM_CLICK, 0, 0);
  ASSERT_TRUE(wait_until([&] { return !app.end_texts().empty(); })) << "the run ended";
  EXPECT_TRUE(wait_until([&] { return text_of(app.window().Button1) == "&Convert"; }));
  barrier(app.window().Memo1);
  EXPECT_EQ(find_window(app.id(), "#32770"), nullptr) << "no Open dialog, before or after";
  EXPECT_EQ(text_of(app.window().Edit1), path);
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  EXPECT_EQ(Journal::read(journal_).starting_with("appointment ").size(), 4u);
}

// A close taken by the pump ends the program after the appointment being posted, and the
// ledger holds what the server received.
TEST_F(ConvertTest, CloseDuringARunEndsTheProgramAfterTheAppointmentBeingPosted) {
  AppProcess app(journal_);
  set_text(app.window().Edit1, copy_sample());
  PostMessageA(app.window().Button1, BM_CLICK, 0, 0);
  PostMessageA(app.window().form, WM_CLOSE, 0, 0);
  EXPECT_EQ(app.wait_for_exit(), std::optional<DWORD>(0));
  const std::size_t posted = Journal::read(journal_).starting_with("appointment ").size();
  EXPECT_LT(posted, 4u) << "the run stopped";
  const std::string ledger = file_exists(app.ledger_path()) ? read_file(app.ledger_path()) : "";
  const auto lines = static_cast<std::size_t>(std::count(ledger.begin(), ledger.end(), '\n'));
  EXPECT_EQ(lines == 0 ? 0 : lines - 1, posted) << "the ledger's entries";
  EXPECT_TRUE(app.end_texts().empty());
}

}  // namespace
}  // namespace e2e
