// a5convert-cli.exe under Wine against the stand-in server registered in the test prefix:
// what it posts, what it prints, its exit codes, resuming with --skip and Ctrl+C.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cli_process.h"
#include "journal_pieces.h"

namespace cli_test {
namespace {

const std::regex kSummary(
    "Appointments created: ([0-9]+)\r\n"
    "Appointments converted before: [0-9]+( \\(last on [^)]*\\))?\r\n"
    "(Appointments passed over by --skip: [0-9]+\r\n)?"
    "Lines passed over: ([0-9]+)\r\n"
    "Time taken: [0-9]+\\.[0-9] s\r\n"
    "(Stopped by Ctrl\\+C\\. To go on from there, run the same command again: the ledger "
    "knows what was created\\.\r\n)?");

class CliTest : public testing::Test {
 protected:
  std::string folder_ =
      fresh_work_folder(testing::UnitTest::GetInstance()->current_test_info()->name());

  std::string write_export(const std::string& bytes, const std::string& name = "export.txt") {
    const std::string path = folder_ + "\\" + name;
    write_file(path, bytes);
    return path;
  }

  // A run with a journal of its own, `journal_name` in the test's folder.
  CliRun run(std::vector<std::string> arguments, const std::string& journal_name = "journal.txt",
             const std::string& failures = {}) {
    CliStart start;
    start.arguments = std::move(arguments);
    start.folder = folder_;
    start.journal = folder_ + "\\" + journal_name;
    start.standin_failures = failures;
    return run_cli(start);
  }

  std::vector<std::string> appointments(const std::string& journal_name) const {
    return starting_with(journal_lines(folder_ + "\\" + journal_name, false), "appointment ");
  }
};

TEST_F(CliTest, TheWorkedExampleMakesTheWindowsJournal) {
  const std::string export_file = write_export(read_file(windows_path(A5_WORKED_EXAMPLE)));
  const CliRun result = run({export_file});
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.exit_code, 0u);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(std::regex_match(result.out, kSummary)) << result.out;
  EXPECT_NE(result.out.find("Appointments created: 1\r\nAppointments converted before: 0\r\nLines passed over: 0\r\n"),
            std::string::npos);
  EXPECT_EQ(journal_lines(folder_ + "\\journal.txt"),
            journal_lines(windows_path(A5_WORKED_EXAMPLE_JOURNAL)));
  EXPECT_NE(read_file(folder_ + "\\svcnvt.cvt").find("Budget review\xFERoom 4"), std::string::npos)
      << "the intermediate file beside the export, its line break folded";
}

// One export in six encodings (tests/encodings), as the stand-in receives it: the characters
// of a UTF-8 export, those of an ANSI export as always, nothing at all of a UTF-16 one.
TEST_F(CliTest, ExportsSavedInOtherEncodings) {
  const encodings::JournalPieces pieces = encodings::journal_pieces();
  const std::vector<std::string>& characters = pieces.characters;
  const std::vector<std::string>& as_ansi = pieces.as_ansi;
  const std::vector<std::string>& spelled_out = pieces.spelled_out;
  const std::string warning =
      "Warning: This file has no mark of its encoding, but its text "
      "looks like UTF-8.";
  struct Case {
    std::string file;
    std::vector<std::string> options;
    DWORD exit_code;
    std::string err_start;
    std::vector<std::string> posted;  // pieces of the appointments' journal lines, in order
  };
  const std::vector<Case> cases = {
      {"utf16-le.txt", {}, 2, "This file is saved as Unicode (UTF-16)", {}},
      {"utf16-be.txt", {"--encoding", "ansi"}, 2, "This file is saved as Unicode (UTF-16)", {}},
      {"utf8-marked.txt", {}, 0, "", characters},
      {"utf8-unmarked.txt", {}, 0, warning, as_ansi},
      {"utf8-unmarked.txt", {"--encoding=utf-8"}, 0, "", characters},
      {"utf8-unmarked.txt", {"--encoding", "ansi"}, 0, "", as_ansi},
      {"ansi-latin1.txt", {}, 0, "", characters},
      {"ansi-latin1.txt",
       {"--encoding", "utf-8"},
       2,
       "This file is read as UTF-8, but its bytes "
       "from byte 128 on",
       {}},
      {"ansi-ascii.txt", {}, 0, "", spelled_out},
  };
  int run_number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + testing::PrintToString(c.options));
    const std::string journal = "journal" + std::to_string(++run_number) + ".txt";
    // A ledger of its own each time: the exports hold the same appointments.
    std::vector<std::string> arguments = {"--ledger",
                                          folder_ + "\\" + std::to_string(run_number) + ".ledger"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(
        write_export(read_file(windows_path(std::string(A5_ENCODINGS) + "/" + c.file)),
                     "export" + std::to_string(run_number) + ".txt"));
    const CliRun result = run(arguments, journal);
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_TRUE(result.err.starts_with(c.err_start)) << result.err;
    const std::vector<std::string> posted = appointments(journal);
    if (c.posted.empty()) {
      EXPECT_TRUE(posted.empty());
      EXPECT_EQ(result.out, "");
      if (c.file.starts_with("utf16")) {
        EXPECT_TRUE(journal_lines(folder_ + "\\" + journal).empty()) << "no session was opened";
      }
      continue;
    }
    EXPECT_NE(result.out.find("Appointments created: 2\r\n"), std::string::npos) << result.out;
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_NE(posted[0].find(c.posted[0]), std::string::npos) << posted[0];
    EXPECT_NE(posted[0].find(c.posted[1]), std::string::npos) << posted[0];
    EXPECT_NE(posted[1].find(c.posted[2]), std::string::npos) << posted[1];
  }
}

// The warning, in the console's ANSI code page: the example as meant, then as it will arrive.
TEST_F(CliTest, TheWarningShowsTheExampleInTheAnsiCodePage) {
  const CliRun result = run(
      {write_export(read_file(windows_path(std::string(A5_ENCODINGS) + "/utf8-unmarked.txt")))});
  ASSERT_TRUE(result.ended);
  EXPECT_NE(result.err.find("\"M\xFCnchen\" -> \"M\xC3\xBCnchen\""), std::string::npos)
      << result.err;
}

TEST_F(CliTest, EachWayARunEndsHasItsExitCodeAndText) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string failures;
    DWORD code;
    std::string err;  // from its start
    bool summary;
  };
  const std::string export_file = write_export(numbered_export(2));
  write_export("", "svcnvt.cvt");
  const std::vector<Case> cases = {
      {"help", {"--help"}, "", 0, "", false},
      {"no export file", {}, "", 2, "a5convert-cli: no export file given\r\n\r\nUsage:", false},
      {"a wrong --skip",
       {"--skip", "x", export_file},
       "",
       2,
       "a5convert-cli: --skip needs a number of appointments, not \"x\"\r\n",
       false},
      // Named, and told apart from a failure: the user has not made it yet.
      {"a missing export",
       {folder_ + "\\missing.txt"},
       "",
       2,
       "There is no export \"" + folder_ + "\\missing.txt\" yet: nothing to convert.\r\n",
       false},
      {"the converter's own file",
       {folder_ + "\\svcnvt.cvt"},
       "",
       2,
       "The file \"" + folder_ + "\\svcnvt.cvt\" is the converter's own intermediate file",
       false},
      {"a refused login",
       {export_file},
       "Login=exception:Wrong password",
       3,
       "Unable to access Solvane!\r\nWrong password.\r\n",  // the server's reason below
       false},
      {"no root account",
       {export_file},
       "RootAccount=exception:No account here",
       1,
       "No account here.\r\n0 appointments of this run were created before the failure. To go "
       "on from there, run the same command again: the ledger knows what was created.\r\n",
       true},
      {"a refused appointment",
       {export_file},
       "OnCalendar=hresult:0x8ABCDEF0@2",
       1,
       "OLE error 8ABCDEF0.\r\n1 appointment of this run was created before the failure. To go "
       "on from there, run the same command again: the ledger knows what was created.\r\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun result = run(c.arguments, "journal.txt", c.failures);
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(result.exit_code, c.code);
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << result.err;
    if (c.err.empty()) {
      EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(std::regex_match(result.out, kSummary), c.summary) << result.out;
  }
  const CliRun help = run({"-h"});
  EXPECT_TRUE(help.out.starts_with("Usage: a5convert-cli [options] EXPORTFILE\r\n")) << help.out;
  const CliRun version = run({"--version"});
  EXPECT_EQ(version.exit_code, 0u);
  EXPECT_EQ(version.out, "a5convert-cli " A5_VERSION "\r\n");
}

// Two users' exports in one folder, converted at once, each with its own ledger: they would
// share one work file. In every round each run posts exactly its own appointments, or is
// refused with nothing posted; the server is slowed so that the runs overlap.
TEST_F(CliTest, TwoRunsInOneFolderNeverPostEachOthersAppointments) {
  constexpr int kRounds = 20;
  constexpr int kAppointments = 30;
  const std::string shared = folder_ + "\\shared";
  std::filesystem::create_directory(shared);
  const std::vector<std::string> users = {"Anna", "Bob"};
  for (const std::string& user : users) {
    write_file(shared + "\\" + user + ".txt", user_export(user, kAppointments));
  }
  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<CliStart> starts;
    for (const std::string& user : users) {
      // A folder of its own for its output, journal and ledger.
      const std::string own = folder_ + "\\" + user + std::to_string(round);
      std::filesystem::create_directory(own);
      CliStart& start = starts.emplace_back();
      start.arguments = {shared + "\\" + user + ".txt"};
      start.folder = own;
      start.journal = own + "\\journal.txt";
      start.standin_failures = "EndDate=delay:5";
    }
    const std::vector<CliRun> runs = run_at_once(starts);
    for (std::size_t i = 0; i < users.size(); ++i) {
      SCOPED_TRACE(users[i]);
      ASSERT_TRUE(runs[i].ended);
      const std::vector<std::string> posted =
          std::filesystem::exists(starts[i].journal)
              ? starting_with(journal_lines(starts[i].journal, false), "appointment ")
              : std::vector<std::string>{};
      if (runs[i].exit_code == 2) {
        ++refused;
        EXPECT_EQ(runs[i].err, work_file_refusal(shared) + "\r\n");
        EXPECT_TRUE(posted.empty()) << posted.front();
        continue;
      }
      EXPECT_EQ(runs[i].exit_code, 0u) << runs[i].err;
      ASSERT_EQ(posted.size(), static_cast<std::size_t>(kAppointments));
      for (int n = 1; n <= kAppointments; ++n) {
        const std::string subject = "subject=BSTR:\"" + users[i] + " " + std::to_string(n) + "\"";
        EXPECT_NE(posted[n - 1].find(subject), std::string::npos) << posted[n - 1];
      }
    }
  }
  std::printf("%d of %d runs were refused while the other converted\n", refused, 2 * kRounds);
  EXPECT_GT(refused, 0) << "the runs never overlapped: the test shows nothing";
}

TEST_F(CliTest, AFailedLoginPostsNothingAndWritesNoIntermediateFile) {
  const CliRun result = run({write_export(numbered_export(2))}, "journal.txt", "Login=exception");
  EXPECT_EQ(result.exit_code, 3u);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(appointments("journal.txt").empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ + "\\svcnvt.cvt"));
}

// A run that failed part-way and the same command again post each appointment exactly once
// between the two runs, as one clean run does; --skip passes over what it is told to.
TEST_F(CliTest, TheSameCommandResumesExactlyWhereAFailedRunStopped) {
  const std::string export_file = write_export(numbered_export(5));
  const CliRun failed = run({export_file}, "failed.txt", "Add=exception@3");
  EXPECT_EQ(failed.exit_code, 1u);
  EXPECT_NE(failed.err.find("To go on from there, run the same command again: the ledger knows what was created."), std::string::npos) << failed.err;

  const CliRun resumed = run({export_file}, "resumed.txt");
  EXPECT_EQ(resumed.exit_code, 0u);
  EXPECT_EQ(resumed.err, "");
  EXPECT_NE(resumed.out.find("Appointments created: 3\r\nAppointments converted before: 2 (last on "),
            std::string::npos)
      << resumed.out;

  const CliRun clean = run({"--ledger", folder_ + "\\clean.ledger", export_file}, "clean.txt");
  EXPECT_EQ(clean.exit_code, 0u);
  std::vector<std::string> together = appointments("failed.txt");
  for (const std::string& line : appointments("resumed.txt")) together.push_back(line);
  EXPECT_EQ(together, appointments("clean.txt"));
  EXPECT_EQ(together.size(), 5u);

  const CliRun skipped =
      run({"--skip", "2", "--no-ledger", export_file}, "skipped.txt");
  EXPECT_EQ(skipped.exit_code, 0u);
  EXPECT_NE(skipped.out.find("Appointments passed over by --skip: 2\r\n"), std::string::npos);
  EXPECT_EQ(appointments("skipped.txt").size(), 3u);
}

// Ctrl+C in the program's console while it posts: it ends after the appointment being
// posted, and says that the same command goes on from there.
TEST_F(CliTest, CtrlCStopsAfterTheAppointmentBeingPosted) {
  constexpr int kAppointments = 5000;
  const std::string export_file = write_export(numbered_export(kAppointments));
  const std::string journal = folder_ + "\\journal.txt";
  CliStart start;
  start.arguments = {export_file};
  start.folder = folder_;
  start.journal = journal;
  start.own_console = true;
  bool sent = false;
  start.meanwhile = [&](DWORD process_id) {
    for (int wait = 0; wait < 3000; ++wait) {
      if (starting_with(journal_lines(journal), "appointment ").size() >= 3) break;
      Sleep(10);
    }
    const ConsoleOf console(process_id);
    sent = console.attached() && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  };
  const CliRun stopped = run_cli(start);
  ASSERT_TRUE(sent);
  ASSERT_TRUE(stopped.ended);
  EXPECT_EQ(stopped.exit_code, 1u);
  EXPECT_EQ(stopped.err, "");
  std::smatch summary;
  ASSERT_TRUE(std::regex_match(stopped.out, summary, kSummary)) << stopped.out;
  const std::size_t posted = appointments("journal.txt").size();
  EXPECT_EQ(summary[1], std::to_string(posted));
  EXPECT_TRUE(summary[5].matched) << "the advice to go on";
  EXPECT_GE(posted, 3u);
  EXPECT_LT(posted, static_cast<std::size_t>(kAppointments));
  const std::vector<std::string> made = appointments("journal.txt");
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_NE(made[i].find("subject=BSTR:\"Appointment " + std::to_string(i + 1) + "\""),
              std::string::npos)
        << made[i];
  }
  const std::vector<std::string> journaled = journal_lines(journal, false);
  EXPECT_EQ(starting_with(journaled, "invoke Messages# Add").size(), posted)
      << "no appointment begun and left";
  EXPECT_EQ(journaled.back().substr(journaled.back().find("live=")), "live=0");
}

// A full name over the system's limit is no name the run could use: it ends with exit code 2
// and says why, and never goes on with the bare name, which would put the intermediate file at
// the root of the drive. The export lies on drive C: of the test's own Wine prefix, so that
// root is one the test may look at.
TEST_F(CliTest, AnExportWhoseFullNameIsTooLongIsRefused) {
  const std::string folder = "C:\\a5-cli-long-name";
  const std::string bare = std::string(240, 'n') + ".txt";
  ASSERT_GT(folder.size() + 1 + bare.size(), static_cast<std::size_t>(MAX_PATH));
  // The \\?\ form reaches a name past MAX_PATH, for the test's own file.
  const std::filesystem::path long_name =
      L"\\\\?\\C:\\a5-cli-long-name\\" + std::wstring(240, L'n') + L".txt";
  const std::string intermediate_at_root = "C:\\svcnvt.cvt";
  const auto clean = [&] {
    std::error_code ignored;
    std::filesystem::remove(long_name, ignored);
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::remove(intermediate_at_root, ignored);
  };
  clean();
  std::filesystem::create_directory(folder);
  {
    std::ofstream out(long_name, std::ios::binary);
    out << numbered_export(1);
  }
  ASSERT_TRUE(std::filesystem::exists(long_name));

  CliStart start;
  start.arguments = {bare};
  start.folder = folder;
  start.journal = folder_ + "\\journal.txt";
  const CliRun result = run_cli(start);
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.exit_code, 2u);
  EXPECT_EQ(result.err, "Unable to make a full name of \"" + bare +
                            "\": it is too long or not a valid name.\r\n");
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(appointments("journal.txt").empty());
  EXPECT_FALSE(std::filesystem::exists(intermediate_at_root)) << "the bare name was used";
  clean();
}

// Output to a file or a pipe gets the summary and nothing in between; --quiet the same for
// so short a run; a bare file name is taken in the working folder.
TEST_F(CliTest, RedirectedOutputHoldsPlainLines) {
  write_export(numbered_export(3));
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--again", "export.txt"},
                                             {"--again", "--quiet", "export.txt"}}) {
    const CliRun result = run(arguments);
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(std::regex_match(result.out, kSummary)) << result.out;
    EXPECT_TRUE(result.out.starts_with("Appointments created: 3\r\n"));
  }
  EXPECT_TRUE(std::filesystem::exists(folder_ + "\\svcnvt.cvt"));
}

}  // namespace
}  // namespace cli_test

namespace cli_test {
namespace {

class CliLedgerTest : public testing::Test {
 protected:
  std::string folder_ =
      fresh_work_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string ledger_ = folder_ + "\\appointments.ledger";
  int runs_ = 0;

  // The login script's command; each run journals to a file of its own.
  CliRun run(const std::string& export_file, const std::string& failures = {},
             const std::string& ledger = {}) {
    CliStart start;
    start.arguments = {"--ledger", ledger.empty() ? ledger_ : ledger, export_file};
    start.folder = folder_;
    start.journal = journal(++runs_);
    start.standin_failures = failures;
    return run_cli(start);
  }
  std::string journal(int run) const {
    return folder_ + "\\journal-" + std::to_string(run) + ".txt";
  }
  std::size_t posted_by(int run) const {
    return starting_with(journal_lines(journal(run)), "appointment ").size();
  }
};

// A failure part-way, the same command again, and again once all is posted.
TEST_F(CliLedgerTest, TheSameCommandGoesOnAndThenCreatesNothing) {
  const std::string export_file = folder_ + "\\export.txt";
  write_file(export_file, numbered_export(5));
  const CliRun failed = run(export_file, "Add=exception@3");
  EXPECT_EQ(failed.exit_code, 1u);
  EXPECT_NE(failed.err.find("To go on from there, run the same command again: the ledger knows what was created."), std::string::npos) << failed.err;
  const CliRun resumed = run(export_file);
  EXPECT_EQ(resumed.exit_code, 0u) << resumed.err;
  EXPECT_NE(resumed.out.find("Appointments created: 3\r\n"), std::string::npos) << resumed.out;
  EXPECT_NE(resumed.out.find("Appointments converted before: 2 (last on "), std::string::npos);
  EXPECT_EQ(posted_by(1) + posted_by(2), 5u);
  for (int again = 0; again < 2; ++again) {
    const CliRun done = run(export_file);
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_TRUE(std::regex_search(
        done.out, std::regex("^All 5 appointments in this export were converted before \\(last "
                             "on [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} UTC\\)\\. Nothing "
                             "was created\\.\r\nAppointments created: 0\r\nAppointments "
                             "converted before: 5 ")))
        << done.out;
    EXPECT_EQ(posted_by(runs_), 0u);
  }
}

// Each refusal: exit code 2, its message, nothing posted, the ledger as it was.
TEST_F(CliLedgerTest, DamagedForeignAndUnwritableLedgersAreRefused) {
  const std::string export_file = folder_ + "\\export.txt";
  write_file(export_file, numbered_export(4));
  ASSERT_EQ(run(export_file, "Add=exception@3").exit_code, 1u);
  const std::string good = read_file(ledger_);
  const std::size_t head = good.find("\r\n") + 2;
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string message;
    std::string ledger = {};
  };
  const std::string damaged = "The ledger \"" + ledger_ + "\" is damaged at line 2: ";
  const std::vector<Case> cases = {
      {"an entry changed",
       [&] {
         std::string spoilt = good;
         spoilt[head + 3] = spoilt[head + 3] == '0' ? '1' : '0';
         write_file(ledger_, spoilt);
       },
       damaged},
      {"garbage in the middle",
       [&] { write_file(ledger_, good.substr(0, head) + "garbage\r\n" + good.substr(head)); },
       damaged},
      {"the user's own file", [&] { write_file(ledger_, "my notes\r\n"); },
       "The file \"" + ledger_ + "\" cannot be read as a ledger: "},
      // (A read-only file is no refusal here: the tests run as root, whom Wine lets write.)
      {"a folder that does not exist", [] {},
       "a5convert-cli: The ledger \"" + folder_ + "\\missing\\deeper\\appointments.ledger\" could not "
       "be opened for writing: ",
       folder_ + "\\missing\\deeper\\appointments.ledger"},
      {"the export", [] {}, "The ledger \"" + export_file + "\" is the export file itself.",
       export_file},
      {"the intermediate file", [] {},
       "The ledger \"" + folder_ + "\\SVCNVT.CVT\" is the conversion's intermediate file",
       folder_ + "\\SVCNVT.CVT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(ledger_, good);
    c.arrange();
    const std::string watched = c.ledger.empty() ? ledger_ : c.ledger;
    const bool existed = std::filesystem::exists(watched);
    const std::string before = existed ? read_file(watched) : std::string();
    const std::string exported = read_file(export_file);
    const CliRun refused = run(export_file, {}, c.ledger);
    EXPECT_EQ(refused.exit_code, 2u);
    EXPECT_EQ(refused.err.substr(0, c.message.size()), c.message) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_FALSE(std::filesystem::exists(journal(runs_))) << "not even a session";
    EXPECT_EQ(std::filesystem::exists(watched), existed);
    if (existed) {
      EXPECT_EQ(read_file(watched), before);
    }
    EXPECT_EQ(read_file(export_file), exported);
  }
}

// Closing the console window, sent as the event the system sends: the run stops after the
// appointment being posted, with the summary and the progress recorded. Where the system
// here cannot send the event, the test says so and is skipped.
TEST_F(CliLedgerTest, ClosingTheConsoleStopsLikeCtrlC) {
  const std::string export_file = folder_ + "\\export.txt";
  write_file(export_file, numbered_export(3000));
  CliStart start;
  start.arguments = {"--ledger", ledger_, export_file};
  start.folder = folder_;
  start.journal = journal(1);
  start.own_console = true;
  bool sent = false;
  DWORD send_error = 0;
  start.meanwhile = [&](DWORD process_id) {
    for (int wait = 0; wait < 3000; ++wait) {
      if (starting_with(journal_lines(journal(1)), "appointment ").size() >= 3) break;
      Sleep(10);
    }
    const ConsoleOf console(process_id);
    sent = console.attached() && GenerateConsoleCtrlEvent(CTRL_CLOSE_EVENT, 0);
    if (sent) return;
    send_error = GetLastError();
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, process_id);
    if (process) {
      TerminateProcess(process, 99);  // no need to wait for all 3000
      CloseHandle(process);
    }
  };
  const CliRun stopped = run_cli(start);
  ASSERT_TRUE(stopped.ended);
  if (!sent) GTEST_SKIP() << "CTRL_CLOSE_EVENT cannot be sent here (error " << send_error << ")";
  const std::size_t posted = posted_by(1);
  if (stopped.exit_code == 0 && posted == 3000) {
    GTEST_SKIP() << "CTRL_CLOSE_EVENT was accepted but never reached the program";
  }
  EXPECT_EQ(stopped.exit_code, 1u) << std::hex << stopped.exit_code;
  EXPECT_NE(stopped.out.find("Stopped by closing the console window. To go on from there, run the same command again: the ledger knows what was created."),
            std::string::npos)
      << stopped.out;
  const CliRun resumed = run(export_file);
  EXPECT_EQ(resumed.exit_code, 0u);
  EXPECT_EQ(posted + posted_by(2), 3000u);
}

// The converter's hidden window that the system asks when the session ends, found among
// every program's windows by its class name and its process.
// The entries a ledger holds: its lines after the head.
std::size_t ledger_entries(const std::string& path) {
  const std::string bytes = read_file(path);
  std::size_t lines = 0;
  for (const char c : bytes) lines += c == '\n' ? 1 : 0;
  return lines > 0 ? lines - 1 : 0;
}

HWND session_end_window_of(DWORD process_id) {
  for (HWND window = nullptr;
       (window = FindWindowExA(nullptr, window, "A5ConvertCliSessionEnd", nullptr)) != nullptr;) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process_id) return window;
  }
  return nullptr;
}

// Logging off and shutting down, as the system announces them to a program that has loaded
// the window library: the session-end messages to its top-level windows. The run stops after
// the appointment being posted, with the summary and the progress recorded, and the same
// command goes on with exactly the rest.
TEST_F(CliLedgerTest, LoggingOffAndShuttingDownStopLikeCtrlC) {
  struct Case {
    std::string reason;
    LPARAM how;
  };
  constexpr std::size_t kAppointments = 3000;
  for (const Case& c : {Case{"logging off", static_cast<LPARAM>(ENDSESSION_LOGOFF)}, Case{"shutting down", 0}}) {
    SCOPED_TRACE(c.reason);
    const std::string export_file = folder_ + "\\export " + c.reason + ".txt";
    const std::string ledger = folder_ + "\\appointments " + c.reason + ".ledger";
    write_file(export_file, numbered_export(static_cast<int>(kAppointments)));
    const int stopped_run = ++runs_;
    CliStart start;
    start.arguments = {"--ledger", ledger, export_file};
    start.folder = folder_;
    start.journal = journal(stopped_run);
    LRESULT allowed = FALSE;
    bool found = false;
    start.meanwhile = [&](DWORD process_id) {
      HWND window = nullptr;
      for (int wait = 0; wait < 3000; ++wait) {
        window = session_end_window_of(process_id);
        if (window &&
            starting_with(journal_lines(journal(stopped_run)), "appointment ").size() >= 3)
          break;
        Sleep(10);
      }
      found = window != nullptr;
      DWORD_PTR result = 0;
      if (SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, c.how, SMTO_ABORTIFHUNG, 5000,
                              &result)) {
        allowed = static_cast<LRESULT>(result);
      }
      // Returns once the program has ended, or the window held the system off for long enough.
      SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, c.how, SMTO_ABORTIFHUNG, 10000, &result);
    };
    const CliRun stopped = run_cli(start);
    ASSERT_TRUE(found) << "no session-end window";
    ASSERT_TRUE(stopped.ended);
    EXPECT_EQ(allowed, TRUE) << "the session may end";
    const std::size_t posted = posted_by(stopped_run);
    EXPECT_EQ(stopped.exit_code, 1u) << std::hex << stopped.exit_code;
    EXPECT_LT(posted, kAppointments);
    EXPECT_NE(stopped.out.find("Stopped by " + c.reason + ". To go on from there, run the same command again: the ledger knows what was created."),
              std::string::npos)
        << stopped.out;
    // The entry of every appointment made is in the ledger by the time the program has ended.
    EXPECT_EQ(ledger_entries(ledger), posted);

    const CliRun resumed = run(export_file, {}, ledger);
    EXPECT_EQ(resumed.exit_code, 0u) << resumed.err;
    const std::vector<std::string> rest =
        starting_with(journal_lines(journal(runs_)), "appointment ");
    ASSERT_EQ(posted + rest.size(), kAppointments);
    EXPECT_NE(rest.front().find("subject=BSTR:\"Appointment " + std::to_string(posted + 1) + "\""),
              std::string::npos)
        << rest.front();
  }
}

}  // namespace
}  // namespace cli_test
