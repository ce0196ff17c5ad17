// The console run with the conversion's own files, against a fake server: exit codes, texts,
// --skip, the stop, and what a console, a log and --quiet get to see.
#include "console_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console_rig.h"
#include "ole_error.h"

namespace cli {
namespace {

class ConsoleRunTest : public testing::Test, public Rig {};

TEST_F(ConsoleRunTest, AWholeRunEndsWithTheSummary) {
  EXPECT_EQ(run(numbered_export(2) + "short line\r\n"), kAllPosted);
  EXPECT_EQ(subjects_posted(), (std::vector<std::string>{"Appointment 1", "Appointment 2"}));
  EXPECT_EQ(terminal.lines,
            (std::vector<std::string>{"out:Appointments posted: 2", "out:Lines passed over: 1",
                                      "out:Time taken: 5.0 s"}));
  EXPECT_EQ(server_calls.back(), "groupware:Release");
}

TEST_F(ConsoleRunTest, EachWayARunEndsHasItsExitCodeAndTheWindowsText) {
  struct Case {
    std::string name;
    std::function<void(Rig&)> arrange;
    int code;
    std::vector<std::string> errors;
  };
  const std::string open_failed = "Unable to open file.";
  const std::vector<Case> cases = {
      {"no such export file",
       [](Rig& t) { t.folder.write("sub/other.txt", ""); },
       kBadCommandLine,
       {open_failed}},
      {"the session cannot be created",
       [](Rig& t) { t.server.fail("CreateSession", conversion::fakes::raise_ole_sys_error); },
       kNoSolvane,
       {"Class not registered."}},
      {"the login fails",
       [](Rig& t) { t.server.fail("Login", conversion::fakes::raise_ole_error); },
       kNoSolvane,
       {"Unable to access Solvane!"}},
      {"the calendar cannot be reached",
       [](Rig& t) {
         t.server.fail("OpenCalendar", [] { throw conversion::EOleError("Calendar failed!"); });
       },
       kEndedAfterLogin,
       {"Calendar failed!",
        "0 appointments of this run were posted before the failure. To go on from there, run "
        "again with --skip 0."}},
      {"the third appointment is refused",
       [](Rig& t) { t.server.fail("PostToSV", conversion::fakes::raise_ole_exception, 3); },
       kEndedAfterLogin,
       {"The date is not valid.",
        "2 appointments of this run were posted before the failure. To go on from there, run "
        "again with --skip 2."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    c.arrange(t);
    Options options;
    if (c.name == "no such export file") options.export_file = t.folder.path("missing.txt");
    EXPECT_EQ(t.run(numbered_export(4), options), c.code);
    EXPECT_EQ(t.terminal.starting_with("err:"), c.errors);
    const bool summary = c.code == kEndedAfterLogin;
    EXPECT_EQ(t.terminal.starting_with("out:Appointments posted: ").size(), summary ? 1u : 0u);
  }
}

TEST_F(ConsoleRunTest, TheConvertersOwnFileIsRefusedAsABadCommandLine) {
  folder.write("svcnvt.cvt", numbered_export(1));
  Options options;
  options.export_file = folder.path("svcnvt.cvt");
  EXPECT_EQ(run(numbered_export(1), options), kBadCommandLine);
  ASSERT_EQ(terminal.starting_with("err:").size(), 1u);
  EXPECT_TRUE(terminal.starting_with("err:")[0].starts_with("The file \""));
  EXPECT_TRUE(server_calls.empty() ||
              server_calls == std::vector<std::string>{"groupware:Release"});
}

// A run that failed part-way and its resumption post each appointment once between them.
TEST_F(ConsoleRunTest, SkipResumesWhereTheFailureMessageSays) {
  Options options;
  options.skip = 2;
  server.fail("PostToSV", conversion::fakes::raise_ole_exception, 2);
  EXPECT_EQ(run(numbered_export(5), options), kEndedAfterLogin);
  EXPECT_EQ(subjects_posted(), std::vector<std::string>{"Appointment 3"});
  EXPECT_EQ(terminal.starting_with("err:").back(),
            "1 appointment of this run was posted before the failure. To go on from there, run "
            "again with --skip 3.");
  EXPECT_EQ(terminal.starting_with("out:")[1], "Appointments passed over by --skip: 2");

  Rig resumed;
  options.skip = 3;
  EXPECT_EQ(resumed.run(numbered_export(5), options), kAllPosted);
  EXPECT_EQ(resumed.subjects_posted(),
            (std::vector<std::string>{"Appointment 4", "Appointment 5"}));
  EXPECT_EQ(resumed.terminal.starting_with("out:Appointments posted: "),
            std::vector<std::string>{"2"});
}

TEST_F(ConsoleRunTest, SkippingMoreThanTheExportHoldsPostsNothing) {
  Options options;
  options.skip = 9;
  EXPECT_EQ(run(numbered_export(3), options), kAllPosted);
  EXPECT_TRUE(server.posted.empty());
  EXPECT_EQ(terminal.starting_with("out:Appointments passed over by --skip: "),
            std::vector<std::string>{"3"});
}

TEST_F(ConsoleRunTest, AStopEndsTheRunAfterTheAppointmentBeingPosted) {
  stop = [this] { return server.posted.size() == 2; };
  EXPECT_EQ(run(numbered_export(5)), kEndedAfterLogin);
  EXPECT_EQ(subjects_posted(), (std::vector<std::string>{"Appointment 1", "Appointment 2"}));
  EXPECT_TRUE(terminal.starting_with("err:").empty());
  EXPECT_EQ(terminal.starting_with("out:").back(),
            "Stopped by Ctrl+C. To go on from there, run again with --skip 2.");
  EXPECT_EQ(server_calls.back(), "groupware:Release");
}

TEST_F(ConsoleRunTest, AConsoleShowsTheStatusLineInPlace) {
  terminal.console = true;
  EXPECT_EQ(run(numbered_export(2)), kAllPosted);
  const std::vector<std::string> expected = {
      "status:Removing embedded CR/LF pairs, please wait.",
      "status:",
      "status:Converting to Solvane, please wait.",
      "status:29% read, 0 appointments posted",
      "status:64% read, 1 appointment posted, 1.0 per second, about 1 s left",
      "status:100% read, 2 appointments posted, 1.0 per second, about 0 s left",
      "status:",
      "out:Appointments posted: 2",
      "out:Lines passed over: 0",
      "out:Time taken: 4.0 s"};
  EXPECT_EQ(terminal.lines, expected);
}

TEST_F(ConsoleRunTest, ALogGetsAProgressLineEveryFiveSecondsAndQuietNone) {
  EXPECT_EQ(run(numbered_export(12)), kAllPosted);
  const std::vector<std::string> expected = {
      "45% read, 5 appointments posted, 1.0 per second, about 7 s left",
      "84% read, 10 appointments posted, 1.0 per second, about 2 s left", "Appointments posted: 12",
      "Lines passed over: 0", "Time taken: 14.0 s"};
  EXPECT_EQ(terminal.starting_with("out:"), expected);
  EXPECT_EQ(terminal.lines.size(), expected.size()) << "nothing else, no status line";

  Rig quiet;
  quiet.terminal.console = true;
  Options options;
  options.quiet = true;
  EXPECT_EQ(quiet.run(numbered_export(12), options), kAllPosted);
  EXPECT_EQ(quiet.terminal.lines,
            (std::vector<std::string>{"out:Appointments posted: 12", "out:Lines passed over: 0",
                                      "out:Time taken: 1.0 s"}));
}

}  // namespace
}  // namespace cli
