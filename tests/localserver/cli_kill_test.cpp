// The command-line converter with --progress against the stand-in in another process,
// killed without warning again and again and run again until the export is converted: the
// server's journal has every appointment whole, a duplicate only where a kill came between an
// appointment and its record. A handful of kills here; scripts/kill-resume.sh asks for the
// full number (A5_KILL_*).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli_process.h"
#include "local_fixture.h"

namespace local_test {
namespace {

int setting(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : otherwise;
}

using CommandLineKills = LocalServerTest;

TEST_F(CommandLineKills, KilledRunsResumedFromTheProgressFilePostEachAppointmentOnce) {
  cli_test::KillPlan plan;
  plan.folder = path("");
  plan.folder.pop_back();
  plan.appointments = setting("A5_KILL_APPOINTMENTS", 30);
  plan.kills = setting("A5_KILL_COUNT", 4);
  plan.seed = static_cast<unsigned>(setting("A5_KILL_SEED", 14)) + 1;
  // Every run gets a server of its own, which appends to the journal its settings name:
  // under Wine, a server whose client was killed in the middle of a call can keep the next
  // client waiting for more than a minute.
  plan.prepare = [this](int run, cli_test::CliStart&) {
    if (run > 0) stop_servers();
    return path("journal.txt");
  };
  const cli_test::KillOutcome outcome = cli_test::kill_and_resume(plan);
  EXPECT_EQ(cli_test::kill_outcome_faults(plan, outcome), "");
  std::size_t journaled = 0;
  for (const auto& made : outcome.made) journaled += made.size();
  std::printf("kill-resume local server: %d appointments, %d kills, %d duplicates, %d in part\n",
              plan.appointments, outcome.kills, static_cast<int>(journaled) - plan.appointments,
              outcome.partial);
}

}  // namespace
}  // namespace local_test
