// Whole conversions through the stand-in as a local server: the journal, every line of it,
// against the expected journal in journals/ (lookups carry the thread locale, 1033 under Wine).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_paths.h"
#include "local_fixture.h"

namespace local_test {
namespace {

std::vector<std::string> expected_journal(const std::string& name) {
  std::vector<std::string> lines;
  std::istringstream in(e2e::read_file(e2e::windows_path(A5_EXPECTED_JOURNALS) + "\\" + name));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using WholeRun = LocalServerTest;

TEST_F(WholeRun, TheWorkedExampleJournalIsExact) {
  const std::string export_path =
      write("export.txt", e2e::read_file(e2e::windows_path(A5_WORKED_EXAMPLE)));
  {
    groupware::SolvaneGroupware groupware;
    EXPECT_EQ(Outcome{}, convert(export_path, groupware));
  }
  ASSERT_TRUE(wait_for_no_server()) << "the server ends with its last object";
  EXPECT_EQ(expected_journal("worked-example.txt"), journal("journal.txt"));
}

// Three appointments: texts over several lines, Latin-1 letters in every text column (the
// system code page, 1252, holds them), and a personal one.
TEST_F(WholeRun, AMultiLineLatin1ExportJournalIsExact) {
  const std::string export_path = write(
      "export.txt",
      "\"personal\",\"text2\",\"startdate\",\"enddate\",\"text\",\"text6\",\"text7\",\"flag8\"\r\n"
      "0,\"B\xFCro\",\"2026-03-02 08:00\",\"2026-03-02 09:00\",\"R\xE9union \xE0 Gen\xE8ve\r\n"
      "Ordre du jour :\r\n"
      "\xAB budget \xBB et caf\xE9\",\"\",\"\",0\r\n"
      "1,\"\",\"2026-03-03 12:15\",\"2026-03-03 13:00\",\"Stra\xDF"
      "e \xA7 4\",\"\",\"\",1\r\n"
      "0,\"Sal\xF3n\",\"2026-03-04 17:30\",\"2026-03-04 18:00\",\"\xBF Ma\xF1"
      "ana ?\r\n"
      "\r\n"
      "\xD8resund \xB0"
      "C\",\"x\",\"y\",0\r\n");
  {
    groupware::SolvaneGroupware groupware;
    EXPECT_EQ(Outcome{}, convert(export_path, groupware));
  }
  ASSERT_TRUE(wait_for_no_server());
  EXPECT_EQ(expected_journal("multi-line-latin1.txt"), journal("journal.txt"));
}

// A program keeps its session between runs: the second run's session is served by the same
// server process, and the first's objects go when the second replaces them.
TEST_F(WholeRun, OneServerServesSuccessiveRunsOfOneProgram) {
  const std::string export_path =
      write("export.txt", e2e::read_file(e2e::windows_path(A5_WORKED_EXAMPLE)));
  {
    groupware::SolvaneGroupware groupware;
    EXPECT_EQ(Outcome{}, convert(export_path, groupware));
    settings("second.txt");
    EXPECT_EQ(Outcome{}, convert(export_path, groupware));
    EXPECT_EQ(1u, server_processes().size());
  }
  ASSERT_TRUE(wait_for_no_server());
  const std::vector<std::string> second = journal("second.txt");
  ASSERT_FALSE(second.empty());
  // The same process's serials go on; the first run's session, account and calendar live.
  EXPECT_EQ("create Session#6 live=4", second.front());
  EXPECT_EQ("exit live=0 locks=0", second.back());
}

}  // namespace
}  // namespace local_test
