// How long the window leaves a message unanswered while it converts through the stand-in as a
// server of its own, where every call of a posting crosses processes. Printed for the guide's
// figure; the check is only that the window answers during the run at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app_process.h"
#include "cli_process.h"
#include "local_fixture.h"
#include "window_answers.h"
#include "window_probe.h"

namespace local_test {
namespace {

using WindowAnswers = LocalServerTest;

TEST_F(WindowAnswers, TheWindowAnswersWhileItConvertsThroughTheServer) {
  constexpr int kAppointments = 100;
  const std::string export_path = write("many.txt", cli_test::numbered_export(kAppointments));
  e2e::AppProcess app(path("journal.txt"));
  e2e::set_text(app.window().Edit1, export_path);
  e2e::WindowAnswers answers;
  {
    e2e::Press press(app.window().Button1, 600000);
    answers = e2e::time_answers_during(app.window().form, press);
    ASSERT_TRUE(press.finished());
  }
  std::printf(
      "through the local server the window answered %d messages during the run, the "
      "slowest after %.1f ms\n",
      answers.answered, answers.longest_ms);
  RecordProperty("longest_unanswered_ms", static_cast<int>(answers.longest_ms + 0.5));
  EXPECT_GT(answers.answered, 0) << "the window answered nothing while it converted";
  EXPECT_TRUE(e2e::wait_until([&] { return !app.end_texts().empty(); })) << "no end box";
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  ASSERT_TRUE(end_servers());
  const std::vector<std::string> lines = journal("journal.txt");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("appointment "); }),
            kAppointments);
}

}  // namespace
}  // namespace local_test
