// The command-line converter against the stand-in in another process: the same journal as
// the run of the window's conversion, line for line.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace local_test
