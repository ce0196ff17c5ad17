// a5convert-cli.exe killed without warning in every phase of its run (start-up, the ledger
// and the session, the pre-pass, the posting, the end), and the same command run again each
// time until the export is converted; then once more, which must find it all converted
// before. The stand-in's journal and the ledger are checked after each kill
// (tests/support/kill_rounds.h). A handful of kills here; scripts/kill-resume.sh asks for the
// full number (A5_KILL_*).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli_process.h"

namespace cli_test {
namespace {

using test_support::kill_setting;

TEST(CliKill, KilledInEveryPhaseAndRunAgainEachAppointmentArrivesWhole) {
  test_support::KillPlan plan;
  plan.folder = fresh_work_folder("CliKill");
  plan.appointments = kill_setting("A5_KILL_APPOINTMENTS", 40);
  plan.kills = kill_setting("A5_KILL_COUNT", 6);
  plan.seed = static_cast<unsigned>(kill_setting("A5_KILL_SEED", 14));
  plan.filler_lines = 1000000;
  // The converter's end (the ledger closed, the summary, the session let go) is short here:
  // the kill comes at the first look that shows it.
  plan.delay_ms[static_cast<int>(test_support::RunPhaseSeen::end)] = 0;
  // The session's Login waits, so that a kill can land while the session is opened; each Add
  // a little, so that a kill aimed at the posting does not overshoot it in process.
  CliKillable program(plan.folder, [](const test_support::KillRunFiles& files, CliStart& start) {
    start.journal = files.journal;
    start.standin_failures = "Login=delay:150;Add=delay:10";
  });
  const test_support::KillOutcome outcome = test_support::kill_rounds(plan, program);
  std::printf("kill-resume command line in process: %d appointments, %s\n", plan.appointments,
              test_support::kill_figures(outcome).c_str());
  RecordProperty("kills", outcome.kills);
  RecordProperty("duplicates", outcome.duplicates);
  EXPECT_EQ(outcome.faults, "");
}

}  // namespace
}  // namespace cli_test
