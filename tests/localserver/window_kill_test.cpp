// The window program against the stand-in in another process, killed without warning in
// every phase of its run, then started again, Convert pressed and Yes answered, until the
// export is converted; then once more, which must ask whether to create them all again
// (answered No, nothing posted). The server's journal and the ledger are checked after each
// kill (tests/support/kill_rounds.h). A handful of kills here; scripts/kill-resume.sh asks for
// the full number (A5_KILL_*).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app_process.h"
#include "e2e_paths.h"
#include "local_fixture.h"

namespace local_test {
namespace {

using test_support::kill_setting;

using WindowKills = LocalServerTest;

// A server of its own for every run, as for the command-line converter's kills: only once it
// has ended is its journal complete.
class WindowThroughLocalServer : public e2e::AppKillable {
 public:
  using AppKillable::AppKillable;
  HANDLE start(const test_support::KillRunFiles& files) override {
    // The server reads its journal and failures from the settings file at each session; its
    // Login waits, so that a kill can land while the session is opened.
    e2e::write_file(e2e::windows_path(A5_LOCAL_SETTINGS),
                    "journal=" + files.journal + "\r\nfail=Login=delay:150\r\n");
    return AppKillable::start(files);
  }
  std::string end_run(bool killed, bool check_run) override {
    std::string faults = AppKillable::end_run(killed, check_run);
    if (!end_servers()) faults += "the server did not end";
    return faults;
  }
};

TEST_F(WindowKills, KilledInEveryPhaseAndRunAgainEachAppointmentArrivesWhole) {
  test_support::KillPlan plan;
  plan.folder = path("");
  plan.folder.pop_back();
  plan.appointments = kill_setting("A5_KILL_APPOINTMENTS", 12);
  plan.kills = kill_setting("A5_KILL_COUNT", 6);
  plan.seed = static_cast<unsigned>(kill_setting("A5_KILL_SEED", 14)) + 3;
  plan.filler_lines = 300000;
  plan.delay_ms[static_cast<int>(test_support::RunPhaseSeen::end)] = 300;
  WindowThroughLocalServer program(plan.appointments, {}, 600);
  const test_support::KillOutcome outcome = test_support::kill_rounds(plan, program);
  std::printf("kill-resume window local server: %d appointments, %s\n", plan.appointments,
              test_support::kill_figures(outcome).c_str());
  EXPECT_EQ(outcome.faults, "");
}

}  // namespace
}  // namespace local_test
