// The command-line converter against the stand-in in another process, killed without warning
// in every phase of its run and run again until the export is converted; then once more,
// which must find it all converted before. The server's journal and the ledger are checked
// after each kill (tests/support/kill_rounds.h). A handful of kills here;
// scripts/kill-resume.sh asks for the full number (A5_KILL_*).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli_process.h"
#include "e2e_paths.h"
#include "local_fixture.h"

namespace local_test {
namespace {

using test_support::kill_setting;

using CommandLineKills = LocalServerTest;

// The server reads its journal and failures from the settings file at each session. Its
// Login waits, so that a kill can land while the session is opened.
void write_kill_settings(const std::string& journal) {
  e2e::write_file(e2e::windows_path(A5_LOCAL_SETTINGS),
                  "journal=" + journal + "\r\nfail=Login=delay:150\r\n");
}

// Every run gets a server of its own (`server_per_run` below): under Wine, a server whose
// client was killed in the middle of a call can keep the next client waiting for more than a
// minute; and only once it has ended is its journal complete.
class CliThroughLocalServer : public cli_test::CliKillable {
 public:
  using CliKillable::CliKillable;
  std::string end_run(bool killed, bool check_run) override {
    std::string faults = CliKillable::end_run(killed, check_run);
    if (!end_servers()) faults += "the server did not end";
    return faults;
  }
};

TEST_F(CommandLineKills, KilledInEveryPhaseAndRunAgainEachAppointmentArrivesWhole) {
  test_support::KillPlan plan;
  plan.folder = path("");
  plan.folder.pop_back();
  plan.appointments = kill_setting("A5_KILL_APPOINTMENTS", 20);
  plan.kills = kill_setting("A5_KILL_COUNT", 6);
  plan.seed = static_cast<unsigned>(kill_setting("A5_KILL_SEED", 14)) + 1;
  plan.filler_lines = 1000000;
  CliThroughLocalServer program(
      plan.folder, [](const test_support::KillRunFiles& files, cli_test::CliStart&) {
        write_kill_settings(files.journal);
      });
  const test_support::KillOutcome outcome = test_support::kill_rounds(plan, program);
  std::printf("kill-resume command line local server: %d appointments, %s\n", plan.appointments,
              test_support::kill_figures(outcome).c_str());
  EXPECT_EQ(outcome.faults, "");
}

}  // namespace
}  // namespace local_test
