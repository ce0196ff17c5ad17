// a5convert-cli.exe with --progress, killed without warning again and again, and the same
// command run each time until the export is converted: every appointment arrives whole, a
// duplicate only where a kill came between an appointment and its record. A handful of kills
// here; scripts/kill-resume.sh asks for the full number (A5_KILL_*).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli_process.h"

namespace cli_test {
namespace {

int setting(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : otherwise;
}

TEST(CliKill, KilledRunsResumedFromTheProgressFilePostEachAppointmentOnce) {
  KillPlan plan;
  plan.folder = fresh_work_folder("CliKill");
  plan.appointments = setting("A5_KILL_APPOINTMENTS", 60);
  plan.kills = setting("A5_KILL_COUNT", 5);
  plan.seed = static_cast<unsigned>(setting("A5_KILL_SEED", 14));
  plan.prepare = [&plan](int run, CliStart& start) {
    start.journal = plan.folder + "\\journal-" + std::to_string(run) + ".txt";
    // In process the stand-in answers an appointment's calls in well under a millisecond, and
    // a run would be over before a kill lands; a slow EndDate gives the kills time, and puts
    // most of them in the middle of an appointment, which is then left in part.
    start.standin_failures = "EndDate=delay:8";
    return start.journal;
  };
  const KillOutcome outcome = kill_and_resume(plan);
  EXPECT_EQ(kill_outcome_faults(plan, outcome), "");
  // The stand-in journals each call as it is made, and most kills come during a slow EndDate:
  // the appointment in flight shows its Add and its first puts.
  EXPECT_GT(outcome.partial, 0) << "no kill left an appointment in part";
  RecordProperty("kills", outcome.kills);
  std::size_t journaled = 0;
  for (const auto& made : outcome.made) journaled += made.size();
  RecordProperty("duplicates", static_cast<int>(journaled) - plan.appointments);
  std::printf("kill-resume in process: %d appointments, %d kills, %d duplicates, %d in part\n",
              plan.appointments, outcome.kills, static_cast<int>(journaled) - plan.appointments,
              outcome.partial);
}

}  // namespace
}  // namespace cli_test
