// a5report piece by piece: the reports read from a folder, their order, the table, the page, the
// exit code, and writing the page without replacing a file it did not make.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "fakes/temp_folder.h"
#include "page_file.h"
#include "report_folder.h"
#include "report_table.h"

namespace a5report {
namespace {

using conversion::fakes::TempFolder;
using report::RunReport;

FolderEntry entry(std::string user, std::string machine, std::string state, int exit_code = 0,
                  std::string message = "", std::uint64_t appointments = 0) {
  RunReport r;
  r.user = std::move(user);
  r.machine = std::move(machine);
  r.export_path = "C:\\x.txt";
  r.started = 1765791000;
  r.ended = 1765791069;
  r.created = 12;
  r.before = 3;
  r.appointments = appointments;
  r.exit_code = exit_code;
  r.state = std::move(state);
  r.message = std::move(message);
  return {"ignored.json", r, {}};
}

FolderEntry unreadable(std::string file, std::string problem) {
  return {std::move(file), std::nullopt, std::move(problem)};
}

std::string key(const FolderEntry& e) {
  return e.report ? e.report->state + " " + e.report->user + "@" + e.report->machine
                  : "unreadable " + e.file;
}

TEST(ReportTable, MostUrgentFirstThenByUserAndMachine) {
  std::vector<FolderEntry> entries = {
      entry("dave", "PC-2", "done"),    entry("carol", "PC-1", "stopped"),
      entry("Bob", "PC-9", "failed"),   unreadable("z.json", "x"),
      entry("alice", "PC-1", "done"),   entry("bob", "PC-1", "failed"),
      entry("Alice", "PC-3", "done"),   unreadable("a.json", "x"),
      entry("dave", "PC-1", "done"),    entry("Zoe", "PC-1", "failed"),
      entry("adam", "PC-1", "stopped"), entry("\xC3\x84nne", "PC-1", "done"),
      entry("eve", "PC-1", "not-whole"),  entry("fay", "PC-1", "no-export", 2),
  };
  sort_by_urgency(entries);
  std::vector<std::string> order;
  for (const FolderEntry& e : entries) order.push_back(key(e));
  EXPECT_EQ(order, (std::vector<std::string>{
                       "unreadable a.json", "unreadable z.json",
                       // "Bob" and "bob" side by side: letters without regard to case, then
                       // upper before lower.
                       "failed Bob@PC-9", "failed bob@PC-1", "failed Zoe@PC-1", "stopped adam@PC-1",
                       "stopped carol@PC-1", "not-whole eve@PC-1", "no-export fay@PC-1", "done Alice@PC-3", "done alice@PC-1", "done dave@PC-1",
                       "done dave@PC-2", "done \xC3\x84nne@PC-1"}));
}

TEST(ReportTable, ExitCodes) {
  EXPECT_EQ(exit_code_for({}), kNotAllDone);  // no report is no proof that all are done
  EXPECT_EQ(exit_code_for({entry("a", "b", "done"), entry("c", "d", "done")}), kAllDone);
  EXPECT_EQ(exit_code_for({entry("a", "b", "done"), entry("c", "d", "stopped", 1)}), kNotAllDone);
  EXPECT_EQ(exit_code_for({entry("a", "b", "failed", 3), entry("c", "d", "done")}), kNotAllDone);
  EXPECT_EQ(exit_code_for({entry("a", "b", "done"), unreadable("x.json", "why")}), kNotAllDone);
  EXPECT_EQ(exit_code_for({entry("a", "b", "done"), entry("c", "d", "not-whole", 4)}),
            kNotAllDone);
  // A user with no export yet has nothing to convert: the office can still be all done.
  EXPECT_EQ(exit_code_for({entry("a", "b", "done"), entry("c", "d", "no-export", 2)}), kAllDone);
  EXPECT_EQ(exit_code_for({entry("c", "d", "no-export", 2)}), kAllDone);
  EXPECT_EQ(exit_code_for({entry("a", "b", "no-export", 2), entry("c", "d", "failed", 1)}),
            kNotAllDone);
}

TEST(ReportTable, TheTable) {
  const std::vector<FolderEntry> entries = {
      unreadable("odd\x01name.json", "not a run report: not a JSON object"),
      entry("J\xC3\xBCrgen", "PC-042", "failed", 1, "Line one.\nLine two.\tTabbed \x1b[31m"),
      entry("bob", "MACHINE-WITH-A-LONG-NAME", "stopped",
            static_cast<int>(0xC000013Au - 0x100000000ull), "Stopped."),
      entry("al", "PC-1", "done"),
  };
  // The exit code's column as wide as 0xC000013A; the message last, as it is, lines and all.
  EXPECT_EQ(table_text(entries),
            "STATE       USER    MACHINE                   CREATED  BEFORE  ENDED (UTC)           "
            "EXIT CODE   MESSAGE\n"
            "unreadable                                                                           "
            "            odd\\x01name.json: not a run report: not a JSON object\n"
            "failed      J\xC3\xBCrgen  PC-042                         12       3  "
            "2025-12-15T09:31:09Z           1  Line one.\\nLine two.\\tTabbed \\x1B[31m\n"
            "stopped     bob     MACHINE-WITH-A-LONG-NAME       12       3  2025-12-15T09:31:09Z  "
            "0xC000013A  Stopped.\n"
            "done        al      PC-1                           12       3  2025-12-15T09:31:09Z  "
            "         0\n"
            "\n"
            "3 reports: 1 failed, 1 stopped, 1 done; 36 appointments created; 1 file is not a "
            "readable report.\n");
  EXPECT_EQ(table_text({}),
            "STATE  USER  MACHINE  CREATED  BEFORE  ENDED (UTC)  EXIT CODE  MESSAGE\n\n"
            "No reports (*.json) in this folder.\n");
}

// How far a stopped run got, when its export's appointments were counted: of the 303 in the
// export, 3 were there before, so 12 of the 300 to create were created. Users with no export
// yet are counted apart.
TEST(ReportTable, AStoppedRunSaysHowFarItGotAndNoExportIsCountedApart) {
  const std::vector<FolderEntry> entries = {
      entry("ann", "PC-1", "stopped", 1, "Stopped by Ctrl+C.", 303),
      entry("bob", "PC-2", "stopped", 1, "Stopped by Ctrl+C."),  // not counted: as it is
      entry("cy", "PC-3", "no-export", 2, "There is no export \"C:\\x.txt\" yet."),
  };
  const std::string table = table_text(entries);
  EXPECT_NE(table.find("stopped    ann   PC-1     12 of 300       3"), std::string::npos) << table;
  EXPECT_NE(table.find("stopped    bob   PC-2            12       3"), std::string::npos) << table;
  EXPECT_TRUE(table.ends_with(
      "\n3 reports: 0 failed, 2 stopped, 1 with no export yet, 0 done; 36 appointments "
      "created.\n"))
      << table;
  const std::string page = html_page(entries, "x", 0, {});
  EXPECT_NE(page.find("<td class=\"number\">12 of 300</td>"), std::string::npos);
  EXPECT_NE(page.find("<tr class=\"no-export\"><td class=\"state\">no-export</td><td "
                      "class=\"number\">1</td></tr>"),
            std::string::npos);
}

// A zero-width space makes "admin" look like another user's name, a right-to-left override
// turns the row around: both are shown as escapes, in the table and on the page.
TEST(ReportTable, InvisibleAndBidirectionalCharactersAreShownEscaped) {
  const std::vector<FolderEntry> entries = {
      entry("ad\xE2\x80\x8Bmin", "PC-\xE2\x80\xAE" "1", "done", 0, "x\xEF\xBB\xBFy")};
  const std::string table = table_text(entries);
  const std::string page = html_page(entries, "x", 0, {});
  for (const std::string& shown : {std::string("ad\\u200Bmin"), std::string("PC-\\u202E1"),
                                   std::string("x\\uFEFFy")}) {
    EXPECT_NE(table.find(shown), std::string::npos) << table;
    EXPECT_NE(page.find(shown), std::string::npos);
  }
  EXPECT_EQ(table.find("\xE2\x80"), std::string::npos);
  EXPECT_EQ(page.find("\xE2\x80"), std::string::npos);
}

TEST(ReportTable, ThePageShowsNamesAsTextAndLoadsNothing) {
  const std::vector<FolderEntry> entries = {
      entry("<script>alert(1)</script>", "PC\"1'", "failed", 1, "a & b <i>c</i>"),
      entry("ann", "<img src=x onerror=alert(2)>", "done"),
      unreadable("<b>.json", "bad & worse"),
  };
  const std::string page = html_page(entries, "\\\\server\\reports <&>", 1765800000,
                                     {"pc--ann.77-1.tmp"});
  EXPECT_TRUE(page.starts_with(kPageMarker));
  for (const char* absent :
       {"<script", "<img", "<i>", "<b>", "<link", "<iframe", " href=", "url(", "@import"}) {
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
  for (const char* present : {
           "<tr class=\"failed\"><td class=\"state\">failed</td><td>&lt;script&gt;alert(1)&lt;/"
           "script&gt;</td><td>PC&quot;1&#39;</td>",
           "<td class=\"message\">a &amp; b &lt;i&gt;c&lt;/i&gt;</td>",
           "<tr class=\"done\"><td class=\"state\">done</td><td>ann</td><td>&lt;img src=x "
           "onerror=alert(2)&gt;</td>",
           "<tr class=\"unreadable\"><td class=\"state\">unreadable</td>",
           "<td class=\"message\">&lt;b&gt;.json: bad &amp; worse</td>",
           // When it was made, each export, the totals and a run cut off.
           "<p id=\"made\">Made 2025-12-15T12:00:00Z (UTC)</p>",
           "<td><code>C:\\x.txt</code></td>",
           "<tr class=\"failed\"><td class=\"state\">failed</td><td class=\"number\">1</td></tr>",
           "<tr class=\"done\"><td class=\"state\">done</td><td class=\"number\">1</td></tr>",
           "<tr><th>Appointments created</th><td class=\"number\">24</td></tr>",
           "<li>pc--ann.77-1.tmp: the temporary file of a report being written;",
           "<code>\\\\server\\reports &lt;&amp;&gt;</code>",
           "Content-Security-Policy\" content=\"default-src 'none'",
       }) {
    EXPECT_NE(page.find(present), std::string::npos) << present << "\n" << page;
  }
}

TEST(ReportFolder, EveryJsonFileIsAReportOrSaysWhyNot) {
  const TempFolder folder;
  const auto files = report::make_native_report_files();
  RunReport ann;
  ann.user = "ann";
  ann.machine = "pc";
  ann.state = "done";
  folder.write("pc--ann.json", report::to_json(ann));
  folder.write("OLD.JSON", report::to_json(ann));  // the extension in any case
  // Anyone who can write the share could add a "done" for another: only the file named from
  // its user and computer is taken as theirs.
  folder.write("pc--bob.json", report::to_json(ann));
  folder.write("big.json", std::string(kLargestReport + 1, ' '));
  folder.write("half.json", report::to_json(ann).substr(0, 40));
  folder.write("pc--ann.77-1.tmp", "a run still writing, or cut off");
  folder.write("backup.tmp", "not a report's temporary file");
  folder.write("notes.txt", "not a report, and not called one");
  folder.write(".json", "a name that is only the extension");
  std::filesystem::create_directory(folder.root() / "archive.json");

  FolderReports reports = read_folder(folder.root().string(), *files);
  ASSERT_EQ(reports.error, "");
  std::set<std::string> seen;
  for (const FolderEntry& e : reports.entries) {
    seen.insert(e.file + ": " + (e.report ? "report of " + e.report->user : e.problem));
  }
  EXPECT_EQ(seen, (std::set<std::string>{
                      "pc--ann.json: report of ann",
                      "OLD.JSON: names the user \"ann\" on \"pc\", whose report is "
                      "\"pc--ann.json\": a copy or a file made by someone else, not counted",
                      "pc--bob.json: names the user \"ann\" on \"pc\", whose report is "
                      "\"pc--ann.json\": a copy or a file made by someone else, not counted",
                      "big.json: larger than 1 MiB, not a report",
                      "half.json: malformed JSON at line 3, column 4: a text has no closing "
                      "quote, found the end of the file",
                      "archive.json: a folder, not a report",
                  }));

  EXPECT_EQ(reports.leftovers, std::vector<std::string>{"pc--ann.77-1.tmp"});

  EXPECT_NE(read_folder(folder.path("missing"), *files).error, "");
  EXPECT_NE(read_folder(folder.path("notes.txt"), *files).error, "");
  std::filesystem::create_directory(folder.root() / "empty");
  const FolderReports empty = read_folder(folder.path("empty"), *files);
  EXPECT_EQ(empty.error, "");
  EXPECT_TRUE(empty.entries.empty());
}

#ifdef _WIN32
// Windows opens a name such as nul.json as a device, whatever folder it is in; such a file
// (made here past the name rule, as another system can make it on a share) is listed with
// that reason, not read as an empty report.
TEST(ReportFolder, AFileWithADevicesNameIsNotReadAsTheDevice) {
  const TempFolder folder;
  const std::string real = "\\\\?\\" + std::filesystem::absolute(folder.root()).string() + "\\nul.json";
  const HANDLE made = CreateFileA(real.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(made);
  const auto files = report::make_native_report_files();
  const FolderReports reports = read_folder(folder.root().string(), *files);
  ASSERT_EQ(reports.entries.size(), 1u);
  EXPECT_EQ(reports.entries[0].file, "nul.json");
  EXPECT_NE(reports.entries[0].problem.find("the name is that of a device"), std::string::npos)
      << reports.entries[0].problem;
  DeleteFileA(real.c_str());
}
#endif

TEST(PageFile, WrittenNewOrOverItsOwnPageOnly) {
  const TempFolder folder;
  const auto files = report::make_native_report_files();
  const std::string page = html_page({}, "x", 0, {});
  const std::string path = folder.path("a5report.html");

  EXPECT_EQ(write_page(*files, path, page), "");
  EXPECT_EQ(TempFolder::read(path), page);
  const std::string next = html_page({entry("ann", "pc", "done")}, "x", 0, {});
  EXPECT_EQ(write_page(*files, path, next), "");  // over its own page
  EXPECT_EQ(TempFolder::read(path), next);

  for (const std::string& foreign :
       {std::string("<!DOCTYPE html>\n<html>someone's own page</html>\n"), std::string("hi"),
        std::string(""), std::string(kPageMarker.substr(0, kPageMarker.size() - 1))}) {
    folder.write("a5report.html", foreign);
    EXPECT_EQ(write_page(*files, path, page),
              "a file of this name exists that a5report did not make; it is left as it is");
    EXPECT_EQ(TempFolder::read(path), foreign);
  }
  // A folder of that name: the page cannot go there, and nothing is left beside it.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_NE(write_page(*files, path, page), "");
  EXPECT_TRUE(std::filesystem::is_directory(path));
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder.root())) {
    names.insert(item.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{"a5report.html"});
}

}  // namespace
}  // namespace a5report
