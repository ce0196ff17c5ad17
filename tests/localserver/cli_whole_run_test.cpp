// The command-line converter against the stand-in in another process: the same journal as
// the run of the window's conversion, line for line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "e2e_paths.h"
#include "local_fixture.h"

namespace local_test {
namespace {

using CommandLine = LocalServerTest;

TEST_F(CommandLine, TheWorkedExampleJournalIsExact) {
  const std::string export_path =
      write("export.txt", e2e::read_file(e2e::windows_path(A5_WORKED_EXAMPLE)));
  cli_test::CliStart start;
  start.arguments = {export_path};
  start.folder = std::filesystem::path(export_path).parent_path().string();
  const cli_test::CliRun result = cli_test::run_cli(start);
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.exit_code, 0u);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.out.starts_with("Appointments created: 1\r\n")) << result.out;
  ASSERT_TRUE(wait_for_no_server()) << "the server ends with its last object";

  std::vector<std::string> expected;
  std::istringstream in(
      e2e::read_file(e2e::windows_path(A5_EXPECTED_JOURNALS) + "\\worked-example.txt"));
  for (std::string line; std::getline(in, line);) expected.push_back(line);
  EXPECT_EQ(expected, journal("journal.txt"));
}

// Two users' exports in one folder, converted at once through one server: no run posts the
// other's appointments. The journal is the server's, so it holds both runs: each run that
// ended well put each of its own subjects there once, and a refused run none.
TEST_F(CommandLine, TwoRunsInOneFolderNeverPostEachOthersAppointments) {
  constexpr int kRounds = 20;
  constexpr int kAppointments = 15;
  const std::vector<std::string> users = {"Anna", "Bob"};
  const std::string shared = std::filesystem::path(write("Anna.txt", {})).parent_path().string();
  for (const std::string& user : users) {
    write(user + ".txt", cli_test::user_export(user, kAppointments));
  }
  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string journal_name = "journal" + std::to_string(round) + ".txt";
    settings(journal_name, "EndDate=delay:5");
    std::vector<cli_test::CliStart> starts;
    for (const std::string& user : users) {
      const std::string own = path(user + std::to_string(round));
      std::filesystem::create_directory(own);
      cli_test::CliStart& start = starts.emplace_back();
      start.arguments = {path(user + ".txt")};
      start.folder = own;
    }
    const std::vector<cli_test::CliRun> runs = cli_test::run_at_once(starts);
    ASSERT_TRUE(wait_for_no_server()) << "the server ends with its last object";
    std::string posted;
    for (const std::string& line : journal(journal_name)) {
      if (line.starts_with("appointment ")) posted += line + "\n";
    }
    for (std::size_t i = 0; i < users.size(); ++i) {
      SCOPED_TRACE(users[i]);
      ASSERT_TRUE(runs[i].ended);
      const bool converted = runs[i].exit_code == 0;
      if (!converted) {
        ++refused;
        EXPECT_EQ(runs[i].exit_code, 2u) << runs[i].err;
        EXPECT_EQ(runs[i].err, cli_test::work_file_refusal(shared) + "\r\n");
      }
      for (int n = 1; n <= kAppointments; ++n) {
        const std::string subject = "subject=BSTR:\"" + users[i] + " " + std::to_string(n) + "\"";
        std::size_t times = 0;
        for (auto at = posted.find(subject); at != std::string::npos;
             at = posted.find(subject, at + 1)) {
          ++times;
        }
        EXPECT_EQ(times, converted ? 1u : 0u) << subject;
      }
    }
  }
  std::printf("%d of %d runs were refused while the other converted\n", refused, 2 * kRounds);
  EXPECT_GT(refused, 0) << "the runs never overlapped: the test shows nothing";
}

}  // namespace
}  // namespace local_test
