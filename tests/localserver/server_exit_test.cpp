// The server's process dies in the middle of a posting (failure switch "exit"), with the real
// program driven through its window: the run ends in the default error box with the system's
// text for the failed call, what was posted before stays, the program stays usable, and its
// next run starts a new server and goes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_process.h"
#include "e2e_paths.h"
#include "local_fixture.h"
#include "ole_errors.h"
#include "window_probe.h"

namespace local_test {
namespace {

using e2e::AppProcess;

constexpr HRESULT RpcCallFailed = static_cast<HRESULT>(0x800706BE);

std::vector<std::string> starting_with(const std::vector<std::string>& lines,
                                       const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

std::vector<std::string> last_lines(const std::vector<std::string>& lines, std::size_t count) {
  return {lines.end() - static_cast<std::ptrdiff_t>(std::min(count, lines.size())), lines.end()};
}

using ServerExit = LocalServerTest;

// A server left running (here, by a client that still holds its session) is asked to end
// before the next test: it takes its registration back, so the next client gets a new one.
TEST_F(ServerExit, AServerLeftRunningIsAskedToEnd) {
  groupware::SolvaneGroupware left;
  left.CreateSession();
  ASSERT_EQ(1u, server_processes().size());
  stop_servers();
  EXPECT_TRUE(server_processes().empty());
  // COM's end in the server then lets the session go.
  EXPECT_EQ((std::vector<std::string>{"exit live=1 locks=0 asked", "release Session#1 live=0"}),
            last_lines(journal("journal.txt"), 2));

  settings("next.txt");
  const std::string export_path =
      write("export.txt", e2e::read_file(e2e::windows_path(A5_WORKED_EXAMPLE)));
  groupware::SolvaneGroupware next;
  EXPECT_EQ(Outcome{}, convert(export_path, next));
  next.Release();
  left.Release();  // a reference into a process that is gone
  ASSERT_TRUE(wait_for_no_server());
  EXPECT_EQ("exit live=0 locks=0", journal("next.txt").back());
}

// The same through the run alone: the error raised, and a new session on a new server.
TEST_F(ServerExit, TheNextSessionIsMadeByANewServer) {
  const std::string export_path = write("export.txt", e2e::read_file(e2e::sample_export_path()));
  settings("first.txt", "EndDate=exit@3");
  groupware::SolvaneGroupware groupware;
  EXPECT_EQ((Outcome{{}, groupware::system_text(RpcCallFailed), RpcCallFailed}),
            convert(export_path, groupware));
  settings("second.txt");
  EXPECT_EQ(Outcome{}, convert(export_path, groupware));
  groupware.Release();
  ASSERT_TRUE(wait_for_no_server());
  const std::vector<std::string> second = journal("second.txt");
  EXPECT_EQ(4u, starting_with(second, "appointment ").size());
}

TEST_F(ServerExit, InTheMiddleOfAPostingEndsTheRunAndTheNextRunWorks) {
  // The third appointment's EndDate: two are posted, the third is half made.
  settings("first.txt", "EndDate=exit@3");
  // No journal in the environment: the settings file rules. A ledger of the test's own.
  AppProcess app("", {}, std::nullopt, path("window.ledger"));
  e2e::set_text(app.window().Edit1, write("export.txt", e2e::read_file(e2e::sample_export_path())));
  {
    e2e::Press convert(app.window().Button1);
    const e2e::MessageBoxSeen box = e2e::wait_for_message_box(app.id(), "Agendra 5 Converter");
    ASSERT_NE(box.window, nullptr) << "the default error box";
    EXPECT_EQ(box_text(RpcCallFailed), box.text);
    e2e::press_ok(box.window);
    ASSERT_TRUE(convert.finished());
  }
  EXPECT_TRUE(app.running());
  EXPECT_EQ("&Convert", e2e::text_of(app.window().Button1)) << "idle again";
  EXPECT_TRUE(server_processes().empty());

  const std::vector<std::string> first = journal("first.txt");
  const std::vector<std::string> posted = starting_with(first, "appointment ");
  ASSERT_EQ(2u, posted.size());
  EXPECT_NE(std::string::npos, posted[0].find("Team stand-up"));
  EXPECT_NE(std::string::npos, posted[1].find("Quarterly planning"));
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first.back().starts_with("invoke Appointment#9 EndDate ")) << first.back();
  EXPECT_TRUE(first.back().ends_with(" -> exit")) << first.back();

  // The next run, in the same program process: a new server, and Yes to the question,
  // creates the two appointments that the first run did not.
  settings("second.txt");
  app.answer_questions({IDYES});
  {
    e2e::Press convert(app.window().Button1);
    ASSERT_TRUE(convert.finished());
  }
  EXPECT_EQ(app.end_texts(),
            std::vector<std::string>{"2 appointments were created in Solvane; the other 2 were "
                                     "there from an earlier conversion."});
  EXPECT_EQ(e2e::find_window(app.id(), "#32770"), nullptr) << "no message of any kind";
  EXPECT_EQ(app.close(), std::optional<DWORD>(0));
  ASSERT_TRUE(wait_for_no_server());
  const std::vector<std::string> second = journal("second.txt");
  const std::vector<std::string> rest = starting_with(second, "appointment ");
  ASSERT_EQ(2u, rest.size());
  EXPECT_NE(std::string::npos, rest[0].find("Dentist")) << rest[0];
  ASSERT_FALSE(second.empty());
  EXPECT_EQ("create Session#1 live=1", second.front()) << "a new server process";
  EXPECT_EQ("exit live=0 locks=0", second.back()) << "every object released";
}

}  // namespace
}  // namespace local_test
