// The ledger through the real window: the questions about appointments converted before and
// what each answer posts to the stand-in, a failed run finished later, a later export with
// changed and new appointments, the end box, the title's percentage, a close during a run and
// a damaged ledger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>

#include "app_process.h"
#include "e2e_paths.h"
#include "journal.h"
#include "window_answers.h"
#include "window_probe.h"

namespace e2e {
namespace {

constexpr char kTitle[] = "Agendra 5 Appointment Conversion Tool v1.00";

// One appointment line of an export; its subject is "Item <n>" and its start `hour` o'clock.
std::string item_line(int n, int hour = 9) {
  const int day = 1 + n % 28;
  const int month = 1 + n / 28 % 12;
  char line[160];
  std::snprintf(line, sizeof line,
                "0,\"\",\"2026-%02d-%02d %02d:00\",\"2026-%02d-%02d %02d:30\",\"Item %d\",\"\",\"\",0"
                "\r\n",
                month, day, hour, month, day, hour, n);
  return line;
}

// The subjects of the appointments the stand-in received, in order.
std::vector<std::string> posted_subjects(const std::string& journal_path) {
  std::vector<std::string> subjects;
  if (!file_exists(journal_path)) return subjects;
  static const std::regex subject(R"re(subject=BSTR:"([^"]*)")re");
  for (const auto& line : Journal::read(journal_path).starting_with("appointment ")) {
    std::smatch found;
    subjects.push_back(std::regex_search(line, found, subject) ? found[1].str() : line);
  }
  return subjects;
}

std::vector<std::string> items(int from, int to) {
  std::vector<std::string> subjects;
  for (int n = from; n < to; ++n) subjects.push_back("Item " + std::to_string(n));
  return subjects;
}

// The entries a ledger file holds: its lines after the head.
std::size_t ledger_entries(const std::string& path) {
  const std::string bytes = read_file(path);
  const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  return lines == 0 ? 0 : lines - 1;
}

// "(last on 2026-05-04 10:11 UTC)" with any date.
std::string any_date(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\(last on \d{4}-\d\d-\d\d \d\d:\d\d UTC\))"),
                            "(last on DATE)");
}

class LedgerTest : public testing::Test {
 protected:
  std::string folder_ =
      fresh_work_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string journal_ = folder_ + "\\journal.txt";

  // An export of the items [from, to) plus `extra` lines, under `name`.
  std::string write_items(const std::string& name, int from, int to, const std::string& extra = {}) {
    std::string bytes = "header line\r\n";
    for (int n = from; n < to; ++n) bytes += item_line(n);
    const std::string path = folder_ + "\\" + name;
    write_file(path, bytes + extra);
    return path;
  }

  // The stand-in's switch for a run that start_long_run() starts: each appointment slowed, so
  // that the run outlasts the test's messages however quickly the rest goes.
  static constexpr const char* kSlowAppointments = "Add=delay:2";

  // Starts a conversion of 400 appointments and waits until 5% of it is read.
  bool start_long_run(AppProcess& app) {
    set_text(app.window().Edit1, write_items("many.txt", 0, 400));
    PostMessageA(app.window().Button1, BM_CLICK, 0, 0);
    return wait_until([&] {
      const std::string title = text_of(app.window().form);
      return title.find("% - ") != std::string::npos && std::stoi(title) >= 5;
    });
  }

  // The appointments the journal holds whole: their last call was made.
  static std::size_t whole_appointments(const std::string& journal_path) {
    const auto appointments = Journal::read(journal_path).starting_with("appointment ");
    return static_cast<std::size_t>(
        std::count_if(appointments.begin(), appointments.end(), [](const std::string& line) {
          return line.find("OnCalendar=BOOL:-1") != std::string::npos;
        }));
  }

  static void convert(AppProcess& app, const std::string& export_path) {
    set_text(app.window().Edit1, export_path);
    Press press(app.window().Button1);
    ASSERT_TRUE(press.finished());
    EXPECT_EQ(find_window(app.id(), "#32770"), nullptr) << "no other box";
  }
};

// A second Convert of an export that was converted in full: No, the default, posts nothing;
// Yes posts every appointment again.
TEST_F(LedgerTest, AllConvertedBefore) {
  struct Case {
    int answer;  // 0: the default button
    std::size_t posted_again;
    std::vector<std::string> end_texts;
  };
  for (const Case& c : {Case{0, 0, {"5 appointments were created in Solvane."}},
                        Case{IDYES, 5, {"5 appointments were created in Solvane.",
                                        "5 appointments were created in Solvane."}}}) {
    SCOPED_TRACE(c.answer);
    const std::string journal = folder_ + "\\journal" + std::to_string(c.answer) + ".txt";
    AppProcess app(journal);
    const std::string path = write_items("all.txt", 0, 5);
    convert(app, path);
    app.answer_questions({c.answer});
    convert(app, path);
    const auto boxes = app.run_boxes();
    ASSERT_EQ(app.question_texts().size(), 1u);
    EXPECT_EQ(any_date(app.question_texts()[0]),
              "All 5 appointments in this export were converted before (last on DATE). "
              "Create them all again?");
    const auto question = std::find_if(boxes.begin(), boxes.end(), [](auto& b) { return b.question; });
    EXPECT_EQ(question->default_button, IDNO);
    EXPECT_EQ(app.end_texts(), c.end_texts);
    EXPECT_EQ(app.close(), std::optional<DWORD>(0));
    EXPECT_EQ(posted_subjects(journal).size(), 5 + c.posted_again);
    EXPECT_EQ(ledger_entries(app.ledger_path()), 5 + c.posted_again);
  }
}

// A second Convert of an export of which some were converted: Yes posts only the others,
// No all again, Cancel nothing.
TEST_F(LedgerTest, SomeConvertedBefore) {
  struct Case {
    int answer;
    std::vector<std::string> posted_second;
    std::vector<std::string> end_texts;
  };
  const std::string first_end = "4 appointments were created in Solvane.";
  for (const Case& c : {
           Case{IDYES, items(4, 7),
                {first_end,
                 "3 appointments were created in Solvane; the other 4 were there from an "
                 "earlier conversion."}},
           Case{IDNO, items(0, 7), {first_end, "7 appointments were created in Solvane."}},
           Case{IDCANCEL, {}, {first_end}},
       }) {
    SCOPED_TRACE(c.answer);
    const std::string journal = folder_ + "\\journal" + std::to_string(c.answer) + ".txt";
    AppProcess app(journal);
    convert(app, write_items("first.txt", 0, 4));
    app.answer_questions({c.answer});
    convert(app, write_items("second.txt", 0, 7));
    ASSERT_EQ(app.question_texts().size(), 1u);
    EXPECT_EQ(any_date(app.question_texts()[0]),
              "4 of the 7 appointments in this export were converted before (last on DATE). "
              "Create only the 3 others?");
    EXPECT_EQ(app.run_boxes()[1].default_button, IDYES);
    EXPECT_EQ(app.end_texts(), c.end_texts);
    EXPECT_EQ(app.close(), std::optional<DWORD>(0));
    std::vector<std::string> expected = items(0, 4);
    expected.insert(expected.end(), c.posted_second.begin(), c.posted_second.end());
    EXPECT_EQ(posted_subjects(journal), expected);
    EXPECT_EQ(ledger_entries(app.ledger_path()), expected.size());
  }
}

// A run that fails at its third appointment, then a new process on the same ledger: Yes
// posts only the rest, so each appointment arrives exactly once.
TEST_F(LedgerTest, AFailedRunIsFinishedByTheNextOne) {
  const std::string ledger = folder_ + "\\shared.ledger";
  const std::string path = write_items("export.txt", 0, 6);
  const std::string first_journal = folder_ + "\\first.txt";
  {
    AppProcess app(first_journal, "Add=exception:The calendar is full@3", std::nullopt, ledger);
    set_text(app.window().Edit1, path);
    Press press(app.window().Button1);
    const MessageBoxSeen box = wait_for_message_box(app.id(), "Agendra 5 Converter");
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.text, "The calendar is full.");
    press_ok(box.window);
    ASSERT_TRUE(press.finished());
    EXPECT_TRUE(app.end_texts().empty()) << "a failed run has no end box";
  }
  EXPECT_EQ(posted_subjects(first_journal), items(0, 2));
  EXPECT_EQ(ledger_entries(ledger), 2u);

  const std::string second_journal = folder_ + "\\second.txt";
  AppProcess app(second_journal, {}, std::nullopt, ledger);
  app.answer_questions({IDYES});
  convert(app, path);
  ASSERT_EQ(app.question_texts().size(), 1u);
  EXPECT_EQ(any_date(app.question_texts()[0]),
            "2 of the 6 appointments in this export were converted before (last on DATE). "
            "Create only the 4 others?");
  EXPECT_EQ(app.end_texts(),
            std::vector<std::string>{"4 appointments were created in Solvane; the other 2 were "
                                     "there from an earlier conversion."});
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  EXPECT_EQ(posted_subjects(second_journal), items(2, 6));
  EXPECT_EQ(ledger_entries(ledger), 6u);
}

// A later export holds the earlier appointments, three of them moved, and ten new ones:
// exactly those thirteen arrive.
TEST_F(LedgerTest, ALaterExportPostsOnlyWhatChanged) {
  AppProcess app(journal_);
  convert(app, write_items("january.txt", 0, 20));
  std::string later = "header line\r\n";
  std::vector<std::string> expected = items(0, 20);
  for (int n = 0; n < 30; ++n) {
    const bool moved = n == 3 || n == 11 || n == 17;
    later += item_line(n, moved ? 15 : 9);
    if (moved || n >= 20) expected.push_back("Item " + std::to_string(n));
  }
  const std::string later_path = folder_ + "\\february.txt";
  write_file(later_path, later);
  app.answer_questions({IDYES});
  convert(app, later_path);
  ASSERT_EQ(app.question_texts().size(), 1u);
  EXPECT_EQ(any_date(app.question_texts()[0]),
            "17 of the 30 appointments in this export were converted before (last on DATE). "
            "Create only the 13 others?");
  EXPECT_EQ(app.end_texts().back(),
            "13 appointments were created in Solvane; the other 17 were there from an earlier "
            "conversion.");
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  EXPECT_EQ(posted_subjects(journal_), expected);
  const auto appointments = Journal::read(journal_).starting_with("appointment ");
  EXPECT_NE(appointments[20].find(R"(StartDate=BSTR:"01/04/2026 15:00")"), std::string::npos)
      << appointments[20];
}

// One appointment: the end box says so in the singular.
TEST_F(LedgerTest, TheEndBoxOfOneAppointment) {
  AppProcess app(journal_);
  convert(app, write_items("one.txt", 0, 1));
  EXPECT_EQ(app.end_texts(), std::vector<std::string>{"1 appointment was created in Solvane."});
}

// While it posts, the title shows how much of the export is read; after, the plain title.
TEST_F(LedgerTest, TheTitleShowsThePercentageDuringARun) {
  // Each appointment takes the server a few milliseconds, so that the run lasts long enough
  // for the title to be read several times however fast the machine is.
  AppProcess app(journal_, "EndDate=delay:5");
  set_text(app.window().Edit1, write_items("many.txt", 0, 300));
  std::set<std::string> titles;
  {
    Press press(app.window().Button1, 300000);
    while (!press.done()) {
      titles.insert(text_of(app.window().form));
      Sleep(5);
    }
    ASSERT_TRUE(press.finished());
  }
  const std::regex percent(R"(\d{1,3}% - Agendra 5 Appointment Conversion Tool v1\.00)");
  const auto with_percent = std::count_if(titles.begin(), titles.end(), [&](const std::string& t) {
    return std::regex_match(t, percent);
  });
  EXPECT_GE(with_percent, 2) << "several percentages seen";
  for (const auto& title : titles) {
    EXPECT_TRUE(title == kTitle || std::regex_match(title, percent)) << title;
  }
  EXPECT_EQ(text_of(app.window().form), kTitle);
  EXPECT_EQ(app.end_texts(), std::vector<std::string>{"300 appointments were created in Solvane."});
}

// Closing the window during a long run stops it after the appointment being posted: the
// ledger holds what the server received, and the program ends.
TEST_F(LedgerTest, CloseDuringARunStopsAfterTheAppointmentBeingPosted) {
  AppProcess app(journal_, kSlowAppointments);
  ASSERT_TRUE(start_long_run(app)) << "the run is under way";
  PostMessageA(app.window().form, WM_CLOSE, 0, 0);
  EXPECT_EQ(app.wait_for_exit(), std::optional<DWORD>(0));
  const std::size_t posted = whole_appointments(journal_);
  EXPECT_GE(posted, 5u);
  EXPECT_LT(posted, 400u) << "the run stopped";
  const std::size_t recorded = ledger_entries(app.ledger_path());
  EXPECT_TRUE(recorded == posted || recorded + 1 == posted) << recorded << " of " << posted;
  EXPECT_TRUE(app.end_texts().empty()) << "no end box for a closing window";
}

// Logging off during a run, as the system announces it to the window: by the time the answer
// to WM_ENDSESSION returns, the run posts no more and the ledger holds every appointment made.
TEST_F(LedgerTest, LoggingOffStopsTheRunBeforeTheAnswerReturns) {
  AppProcess app(journal_, kSlowAppointments);
  ASSERT_TRUE(start_long_run(app)) << "the run is under way";
  DWORD_PTR allowed = FALSE;
  ASSERT_TRUE(SendMessageTimeoutA(app.window().form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                  SMTO_NORMAL, 10000, &allowed));
  EXPECT_EQ(allowed, static_cast<DWORD_PTR>(TRUE)) << "the session may end";
  DWORD_PTR ignored = 0;
  ASSERT_TRUE(SendMessageTimeoutA(app.window().form, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF,
                                  SMTO_NORMAL, 10000, &ignored));
  const std::size_t posted = whole_appointments(journal_);
  EXPECT_EQ(ledger_entries(app.ledger_path()), posted);
  EXPECT_LT(posted, 400u) << "the run stopped";
  Sleep(500);
  EXPECT_EQ(whole_appointments(journal_), posted) << "nothing posted after the answer";
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  EXPECT_TRUE(app.end_texts().empty()) << "no end box for a session that ends";
}

// How long the window leaves a message unanswered while it converts: a message every few
// milliseconds from another thread, each answer timed. Printed for the guide's figure; the
// check is only that the window answers during the run at all.
TEST_F(LedgerTest, TheWindowAnswersWhileItConverts) {
  AppProcess app(journal_);
  set_text(app.window().Edit1, write_items("many.txt", 0, 2000));
  Press press(app.window().Button1, 600000);
  const WindowAnswers answers = time_answers_during(app.window().form, press);
  ASSERT_TRUE(press.finished());
  std::printf("the window answered %d messages during the run, the slowest after %.1f ms\n",
              answers.answered, answers.longest_ms);
  RecordProperty("longest_unanswered_ms", static_cast<int>(answers.longest_ms + 0.5));
  EXPECT_GT(answers.answered, 0) << "the window answered nothing while it converted";
  EXPECT_EQ(posted_subjects(journal_).size(), 2000u);
}

// The command-line converter on `export_path` with the ledger `ledger`, journaling to
// `journal`; its exit code, and its output in `out`.
DWORD run_command_line(const std::string& export_path, const std::string& ledger,
                       const std::string& journal, std::string& out) {
  const std::string out_path = journal + ".out";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE out_file =
      CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string command = "\"" + windows_path(A5_CLI_EXE) + "\" --quiet \"" + export_path + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out_file;
  startup.hStdError = out_file;
  SetEnvironmentVariableA("A5_STANDIN_JOURNAL", journal.c_str());
  SetEnvironmentVariableA("A5CONVERT_LEDGER", ledger.c_str());
  PROCESS_INFORMATION process{};
  DWORD code = 999;
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, 120000);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  SetEnvironmentVariableA("A5_STANDIN_JOURNAL", nullptr);
  SetEnvironmentVariableA("A5CONVERT_LEDGER", nullptr);
  CloseHandle(out_file);
  out = read_file(out_path);
  return code;
}

// One user's ledger, both programs: what the window created, the command line never creates
// again, and the other way round; each passes over what the other made.
TEST_F(LedgerTest, BothProgramsShareTheUsersLedger) {
  const std::string ledger = folder_ + "\\appointments.ledger";
  const std::string first = write_items("first.txt", 0, 6);
  {
    AppProcess app(folder_ + "\\window-1.txt", {}, std::nullopt, ledger);
    convert(app, first);
  }
  std::string out;
  EXPECT_EQ(run_command_line(first, ledger, folder_ + "\\cli-1.txt", out), 0u) << out;
  EXPECT_NE(out.find("All 6 appointments in this export were converted before"),
            std::string::npos)
      << out;
  EXPECT_TRUE(posted_subjects(folder_ + "\\cli-1.txt").empty());

  const std::string later = write_items("later.txt", 0, 9);
  EXPECT_EQ(run_command_line(later, ledger, folder_ + "\\cli-2.txt", out), 0u) << out;
  EXPECT_EQ(posted_subjects(folder_ + "\\cli-2.txt"), items(6, 9));
  {
    AppProcess app(folder_ + "\\window-2.txt", {}, std::nullopt, ledger);
    app.answer_questions({0});  // the default: No, create nothing again
    convert(app, later);
    ASSERT_EQ(app.question_texts().size(), 1u);
    EXPECT_EQ(any_date(app.question_texts()[0]),
              "All 9 appointments in this export were converted before (last on DATE). Create "
              "them all again?");
  }
  EXPECT_TRUE(posted_subjects(folder_ + "\\window-2.txt").empty());
  EXPECT_EQ(ledger_entries(ledger), 9u);
}

// The window at its question holds its work file: the command-line converter, started for
// another user's export in the same folder, is refused and posts nothing, and the window's
// answer then posts the window's own appointment.
TEST_F(LedgerTest, AConversionAtItsQuestionHoldsTheFolderAgainstAnother) {
  AppProcess app(journal_);
  convert(app, write_items("first.txt", 0, 4));
  const std::string second = write_items("second.txt", 0, 5);
  const std::string other = write_items("other.txt", 100, 126);
  set_text(app.window().Edit1, second);
  Press press(app.window().Button1);
  ASSERT_TRUE(wait_until([&] { return find_window(app.id(), "#32770") != nullptr; }))
      << "the question did not come";

  std::string out;
  const std::string cli_journal = folder_ + "\\cli.txt";
  EXPECT_EQ(run_command_line(other, folder_ + "\\other.ledger", cli_journal, out), 2u) << out;
  EXPECT_NE(out.find("Another conversion is using the work file \"" + folder_ +
                     "\\svcnvt.cvt\". Wait until it ends, or convert from another folder."),
            std::string::npos)
      << out;
  EXPECT_TRUE(posted_subjects(cli_journal).empty());

  app.answer_questions({IDYES});
  ASSERT_TRUE(press.finished());
  EXPECT_EQ(app.end_texts().back(),
            "1 appointment was created in Solvane; the other 4 were there from an earlier "
            "conversion.");
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  EXPECT_EQ(posted_subjects(journal_), items(0, 5));
}

// A ledger with a garbage line in its middle: an error box naming it, nothing posted, and
// the ledger left as it was.
TEST_F(LedgerTest, ADamagedLedgerStopsTheRun) {
  const std::string ledger = folder_ + "\\damaged.ledger";
  {
    AppProcess app(folder_ + "\\first.txt", {}, std::nullopt, ledger);
    convert(app, write_items("first.txt", 0, 4));
  }
  std::string bytes = read_file(ledger);
  const auto second_entry = bytes.find('\n', bytes.find('\n') + 1) + 1;
  bytes.insert(second_entry, "this is not an entry\r\n");
  write_file(ledger, bytes);

  AppProcess app(journal_, {}, std::nullopt, ledger);
  set_text(app.window().Edit1, write_items("second.txt", 0, 6));
  Press press(app.window().Button1);
  const MessageBoxSeen box = wait_for_message_box(app.id(), "Error");
  ASSERT_NE(box.window, nullptr);
  EXPECT_NE(box.text.find(ledger), std::string::npos) << box.text;
  press_ok(box.window);
  ASSERT_TRUE(press.finished());
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  EXPECT_TRUE(posted_subjects(journal_).empty());
  EXPECT_EQ(read_file(ledger), bytes);
}

}  // namespace
}  // namespace e2e
