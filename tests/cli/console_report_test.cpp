// The console run with --report: what each way a run ends leaves in its report, and that a
// report that cannot be written is a warning that changes nothing of the run.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console_rig.h"
#include "ole_error.h"

namespace cli {
namespace {

struct ReportRig : Rig {
  // Runs with --report, the report caught instead of written.
  int run_reported(const std::string& export_bytes, Options options = {}) {
    options.report_folder = "reports";
    publish = [this](const std::string& into, const report::RunReport& facts) {
      folders.push_back(into);
      reports.push_back(facts);
      return warning;
    };
    return run(export_bytes, options);
  }

  std::vector<std::string> folders;
  std::vector<report::RunReport> reports;
  std::string warning;
};

class ConsoleReportTest : public testing::Test, public ReportRig {};

TEST_F(ConsoleReportTest, EachWayARunEndsIsReported) {
  struct Case {
    std::string name;
    std::function<void(Rig&)> arrange;
    int code;
    std::string state;
    std::uint64_t created;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"done", [](Rig&) {}, kAllPosted, "done", 4, ""},
      {"the third appointment refused",
       [](Rig& t) { t.server.fail("PostToSV", conversion::fakes::raise_ole_exception, 3); },
       kEndedAfterLogin, "failed", 2, "The date is not valid."},
      {"stopped after two", [](Rig& t) { t.stop = [&t] { return t.server.posted.size() == 2; }; },
       kEndedAfterLogin, "stopped", 2,
       "Stopped by Ctrl+C. To go on from there, run the same command again: the ledger knows "
       "what was created."},
      {"the login fails, with the server's reason on a line of its own",
       [](Rig& t) { t.server.fail("Login", conversion::fakes::raise_ole_error); }, kNoSolvane,
       "failed", 0,
       "Unable to access Solvane!\nMethod 'Login' not supported by automation object."},
      // The login script names an export that the user has not made yet: nothing to do.
      {"no export yet", [](Rig&) {}, kBadCommandLine, "no-export", 0,
       "There is no export \"EXPORT\" yet: nothing to convert."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportRig t;
    c.arrange(t);
    const bool no_export = c.state == "no-export";
    const std::string export_path = t.folder.path(no_export ? "not-yet.txt" : "export.txt");
    Options options;
    options.export_file = export_path;
    EXPECT_EQ(t.run_reported(numbered_export(4), options), c.code);
    ASSERT_EQ(t.reports.size(), 1u);
    const report::RunReport& facts = t.reports[0];
    EXPECT_EQ(t.folders, std::vector<std::string>{"reports"});
    EXPECT_EQ(facts.exit_code, c.code);
    EXPECT_EQ(facts.state, c.state);
    EXPECT_EQ(facts.created, c.created);
    EXPECT_EQ(facts.before, 0u);
    // The export's appointments, counted before the session: how far a stopped run got.
    EXPECT_EQ(facts.appointments, no_export ? 0u : 4u);
    std::string message = c.message;
    if (const auto at = message.find("EXPORT"); at != std::string::npos) {
      message.replace(at, 6, export_path);
    }
    EXPECT_EQ(facts.message, message);
    EXPECT_EQ(facts.export_path, export_path);
    EXPECT_EQ(facts.started, 1765800000u);
  }
}

// A run that converted an export not read whole is not "done": a state of its own, and what
// was not read as its message.
TEST_F(ConsoleReportTest, AnExportNotReadWholeIsReportedApartFromDone) {
  EXPECT_EQ(run_reported(numbered_export(2) + "\x1Arest"), kNotWhole);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].state, "not-whole");
  EXPECT_EQ(reports[0].exit_code, kNotWhole);
  EXPECT_EQ(reports[0].created, 2u);
  EXPECT_EQ(reports[0].message,
            "The export was not read whole: Line 4 holds a Ctrl-Z (an end-of-file mark), where "
            "reading stops: the 4 bytes after it are never read.");
}

TEST_F(ConsoleReportTest, AppointmentsConvertedBeforeAreReported) {
  ASSERT_EQ(run_reported(numbered_export(3)), kAllPosted);
  ASSERT_EQ(run_reported(numbered_export(5)), kAllPosted);
  ASSERT_EQ(run_reported(numbered_export(5)), kAllPosted);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[1].created, 2u);
  EXPECT_EQ(reports[1].before, 3u);
  EXPECT_EQ(reports[2].created, 0u);
  EXPECT_EQ(reports[2].before, 5u);
  EXPECT_EQ(reports[2].state, "done");

  // What --skip passed over counts as before too: the run did not create it.
  Options skip;
  skip.skip = 2;
  skip.no_ledger = true;
  ASSERT_EQ(run_reported(numbered_export(5), skip), kAllPosted);
  EXPECT_EQ(reports[3].created, 3u);
  EXPECT_EQ(reports[3].before, 2u);
}

TEST_F(ConsoleReportTest, AReportThatCannotBeWrittenIsOnlyAWarning) {
  warning = "The report of this run could not be written into \"reports\": Access denied.";
  EXPECT_EQ(run_reported(numbered_export(2)), kAllPosted);
  EXPECT_EQ(terminal.starting_with("err:"), std::vector<std::string>{"Warning: " + warning});
  EXPECT_EQ(server.posted.size(), 2u);
}

}  // namespace
}  // namespace cli
