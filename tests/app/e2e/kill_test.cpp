// The window program killed without warning in every phase of its run (start-up with its
// window up, the ledger and the session, the pre-pass with its question, the posting, the end
// with its box up), then started again, its file field filled, Convert pressed and Yes
// answered, until the export is converted; then once more, which must ask whether to create
// them all again (answered No, nothing posted). The stand-in's journal and the ledger are
// checked after each kill (tests/support/kill_rounds.h). A handful of kills here;
// scripts/kill-resume.sh asks for the full number (A5_KILL_*).
#include <gtest/gtest.h>

#include <cstdio>

#include "app_process.h"
#include "e2e_paths.h"

namespace e2e {
namespace {

using test_support::kill_setting;

TEST(WindowKills, KilledInEveryPhaseAndRunAgainEachAppointmentArrivesWhole) {
  test_support::KillPlan plan;
  plan.folder = fresh_work_folder("WindowKills");
  plan.appointments = kill_setting("A5_KILL_APPOINTMENTS", 20);
  plan.kills = kill_setting("A5_KILL_COUNT", 6);
  plan.seed = static_cast<unsigned>(kill_setting("A5_KILL_SEED", 14)) + 2;
  plan.filler_lines = 300000;
  plan.delay_ms[static_cast<int>(test_support::RunPhaseSeen::end)] = 300;
  // The session's Login waits, so that a kill can land while the session is opened; each Add
  // a little, so that a kill aimed at the posting does not overshoot it in process.
  AppKillable program(plan.appointments, "Login=delay:150;Add=delay:10", 600);
  const test_support::KillOutcome outcome = test_support::kill_rounds(plan, program);
  std::printf("kill-resume window in process: %d appointments, %s\n", plan.appointments,
              test_support::kill_figures(outcome).c_str());
  EXPECT_EQ(outcome.faults, "");
}

}  // namespace
}  // namespace e2e
