// An office's conversions into one report folder, as a login script runs them: each run a
// Windows user of its own (CliStart::user), ending done, failed, stopped by Ctrl+C, or run
// twice; then a5report.exe on the folder, its table and its page held against what the runs
// did by their exit codes, output and journals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_process.h"
#include "journal_appointments.h"
#include "run_report.h"

namespace cli_test {
namespace {

std::uint64_t now_seconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

std::string this_machine() {
  std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> name{};
  DWORD size = static_cast<DWORD>(name.size());
  if (!GetComputerNameW(name.data(), &size)) return {};
  std::string utf8(size * 4, '\0');
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(size), utf8.data(),
                          static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(std::max(bytes, 0)));
  return utf8;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find("\r\n")); }

// The *.json files of a folder and their bytes.
std::map<std::string, std::string> json_files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".json") {
      files[entry.path().filename().string()] = read_file(entry.path().string());
    }
  }
  return files;
}

// What one user's last run did, as the run itself showed it.
struct Outcome {
  std::string user;
  std::string page_user;  // the name as the page's markup must hold it
  std::string file_end;   // how the report's file name must end: the user's part, made safe
  std::string export_file{};
  std::uint64_t export_size = 0;
  std::uint64_t appointments = 0;  // in its export
  std::uint64_t started = 0, ended = 0;  // the test's clock just before and after the run
  DWORD exit_code = 0;
  std::string state{};      // by the exit code and what the run printed
  std::size_t created = 0;  // made whole, by the run's journal
  std::size_t before = 0;   // by the journals of the user's earlier runs on the same ledger
  std::string message{};    // the error the run printed first, or its stop line; empty when none
};

class CliReportTest : public testing::Test {
 protected:
  std::string folder_ =
      fresh_work_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string reports_ = folder_ + "\\reports";

  // `a5convert-cli --report REPORTS EXPORT` as `outcome.user`, from a folder of the user's own
  // with the user's own ledger (one ledger is one calendar) and a journal for this run.
  CliRun convert(Outcome& outcome, const std::string& home, const std::string& failures,
                 std::function<void(DWORD, const std::string&)> meanwhile = {}) {
    CliStart start;
    start.user = outcome.user;
    start.folder = folder_ + "\\" + home;
    start.arguments = {"--report", reports_, outcome.export_file};
    start.ledger = start.folder + "\\calendar.ledger";
    start.journal = start.folder + "\\journal-" + std::to_string(++runs_) + ".txt";
    start.standin_failures = failures;
    if (meanwhile) {
      start.own_console = true;
      start.meanwhile = [&meanwhile, journal = start.journal](DWORD id) { meanwhile(id, journal); };
    }
    outcome.started = now_seconds();
    const CliRun run = run_cli(start);
    outcome.ended = now_seconds();
    outcome.exit_code = run.exit_code;
    outcome.state = run.exit_code == 0                                        ? "done"
                    : run.out.find("Stopped by Ctrl+C.") != std::string::npos ? "stopped"
                                                                              : "failed";
    test_support::JournalAppointments journaled;
    journaled.take_all(read_file(start.journal));
    outcome.created = static_cast<std::size_t>(journaled.whole());
    // A failure's message is the first error printed; a stop's, the line that says so.
    const std::size_t stop = run.out.find("Stopped by ");
    outcome.message = outcome.state == "stopped" && stop != std::string::npos
                          ? first_line(run.out.substr(stop))
                          : first_line(run.err);
    return run;
  }

  // A run that ends done: every appointment of a new export of `appointments` created.
  void convert_all(Outcome& outcome, const std::string& home, int appointments) {
    make_export(outcome, home, appointments);
    const CliRun run = convert(outcome, home, "");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exit_code, 0u) << run.out << run.err;
    EXPECT_EQ(outcome.created, static_cast<std::size_t>(appointments));
  }

  std::string make_export(Outcome& outcome, const std::string& home, int appointments) {
    std::filesystem::create_directories(folder_ + "\\" + home);
    outcome.export_file = folder_ + "\\" + home + "\\export.txt";
    const std::string bytes = numbered_export(appointments);
    write_file(outcome.export_file, bytes);
    outcome.export_size = bytes.size();
    outcome.appointments = static_cast<std::uint64_t>(appointments);
    return outcome.export_file;
  }

  int runs_ = 0;
};

// What a run created, as the table and the page show it: a stopped run's out of those it set
// out to create.
std::string created_cell(const Outcome& o) {
  std::string cell = std::to_string(o.created);
  if (o.state == "stopped") cell += " of " + std::to_string(o.appointments - o.before);
  return cell;
}

// A table line's cells, cut where the heading's words begin.
std::vector<std::string> cells(const std::string& line, const std::vector<std::size_t>& starts) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t from = std::min(starts[i], line.size());
    const std::size_t to =
        i + 1 < starts.size() ? std::min(starts[i + 1], line.size()) : line.size();
    std::string cell = line.substr(from, to - from);
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    out.push_back(cell);
  }
  return out;
}

TEST_F(CliReportTest, AnOfficesRunsInOneFolderShowInA5ReportAsTheyWent) {
  std::filesystem::create_directories(reports_);
  Outcome alice{"alice", "alice", "--alice.json"};
  Outcome bob{"bob", "bob", "--bob.json"};
  Outcome carol{"carol", "carol", "--carol.json"};
  // Characters that Windows refuses in a file name, and capitals.
  Outcome dana{"Dana \"D\" <ops>|x:y*?", "Dana &quot;D&quot; &lt;ops&gt;|x:y*?",
               "--%44ana%20%22%44%22%20%3Cops%3E%7Cx%3Ay%2A%3F.json"};
  // The same letters as bob's name: on a file system that ignores case, the same file name
  // unless the name is made safe.
  Outcome big_bob{"Bob", "Bob", "--%42ob.json"};

  convert_all(big_bob, "u5", 3);

  convert_all(alice, "u1", 4);

  make_export(bob, "u2", 5);
  const CliRun bobs = convert(bob, "u2", "OnCalendar=hresult:0x8ABCDEF0@3");
  ASSERT_TRUE(bobs.ended);
  EXPECT_EQ(bobs.exit_code, 1u);
  EXPECT_EQ(bob.message, "OLE error 8ABCDEF0.") << bobs.err;
  EXPECT_EQ(bob.created, 2u);

  // Slow enough that Ctrl+C comes while it posts.
  make_export(carol, "u3", 400);
  bool sent = false;
  const CliRun carols =
      convert(carol, "u3", "EndDate=delay:50", [&sent](DWORD id, const std::string& journal) {
        for (int wait = 0; wait < 3000; ++wait) {
          if (starting_with(journal_lines(journal), "appointment ").size() >= 3) break;
          Sleep(10);
        }
        const ConsoleOf console(id);
        sent = console.attached() && GenerateConsoleCtrlEvent(CTRL_C_EVENT, id);  // its group
      });
  ASSERT_TRUE(sent);
  ASSERT_TRUE(carols.ended);
  EXPECT_EQ(carols.exit_code, 1u);
  EXPECT_EQ(carol.state, "stopped") << carols.out;
  EXPECT_GE(carol.created, 3u);
  EXPECT_LT(carol.created, 400u);

  convert_all(dana, "u4", 2);

  // Bob again, on the same ledger: nothing to create, and only his own file replaced.
  const std::map<std::string, std::string> before_again = json_files(reports_);
  big_bob.before = big_bob.created;
  const CliRun again = convert(big_bob, "u5", "");
  ASSERT_TRUE(again.ended);
  EXPECT_EQ(again.exit_code, 0u);
  EXPECT_NE(again.out.find("All 3 appointments in this export were converted before"),
            std::string::npos)
      << again.out;
  EXPECT_EQ(big_bob.created, 0u);
  const std::map<std::string, std::string> after_again = json_files(reports_);

  const std::vector<const Outcome*> everyone = {&alice, &bob, &carol, &dana, &big_bob};
  const std::string machine = this_machine();
  ASSERT_FALSE(machine.empty());

  // One report for each user, each under a file name of its own made of safe characters.
  ASSERT_EQ(after_again.size(), everyone.size());
  std::vector<std::string> replaced;
  for (const auto& [name, bytes] : after_again) {
    EXPECT_TRUE(std::regex_match(name, std::regex("([a-z0-9._-]|%[0-9A-F]{2})+--"
                                                  "([a-z0-9._-]|%[0-9A-F]{2})+\\.json")))
        << name;
    const auto earlier = before_again.find(name);
    if (earlier == before_again.end() || earlier->second != bytes) replaced.push_back(name);
  }
  EXPECT_EQ(before_again.size(), after_again.size());
  ASSERT_EQ(replaced.size(), 1u) << "only the second run's user's report changes";
  EXPECT_TRUE(replaced[0].ends_with(big_bob.file_end)) << replaced[0];
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(reports_),
                          std::filesystem::directory_iterator()),
            static_cast<std::ptrdiff_t>(everyone.size()))
      << "nothing but the reports is left";

  for (const Outcome* user : everyone) {
    SCOPED_TRACE(user->user);
    const auto file = std::find_if(after_again.begin(), after_again.end(), [&](const auto& f) {
      return f.first.ends_with(user->file_end);
    });
    ASSERT_NE(file, after_again.end());
    const report::ReadReport read = report::from_json(file->second);
    ASSERT_TRUE(read.report) << read.error;
    const report::RunReport& r = *read.report;
    EXPECT_EQ(r.user, user->user);
    EXPECT_EQ(r.machine, machine);
    EXPECT_EQ(r.export_path, user->export_file);
    EXPECT_EQ(r.export_size, user->export_size);
    EXPECT_GE(r.started, user->started);
    EXPECT_LE(r.started, r.ended);
    EXPECT_LE(r.ended, user->ended);
    EXPECT_EQ(r.created, user->created);
    EXPECT_EQ(r.before, user->before);
    EXPECT_EQ(r.appointments, user->appointments);
    EXPECT_EQ(static_cast<DWORD>(r.exit_code), user->exit_code);
    EXPECT_EQ(r.state, user->state);
    EXPECT_EQ(r.message, user->message);
  }

  // a5report.exe on the folder, as the administrator runs it.
  const std::string page = folder_ + "\\office.html";
  CliStart report_start;
  report_start.program = report_tool_path();
  report_start.arguments = {"--html", page, reports_};
  report_start.folder = folder_;
  const CliRun shown = run_cli(report_start);
  ASSERT_TRUE(shown.ended);
  EXPECT_EQ(shown.exit_code, 1u) << "a run failed or stopped";
  EXPECT_EQ(shown.err, "a5report: the page is " + page + "\r\n");

  // Most urgent first: failed, stopped, done; within each, by name whatever its case.
  std::vector<const Outcome*> expected = everyone;
  const auto rank = [](const Outcome* o) {
    return o->state == "failed" ? 0 : o->state == "stopped" ? 1 : 2;
  };
  const auto folded = [](std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  };
  std::stable_sort(expected.begin(), expected.end(), [&](const Outcome* a, const Outcome* b) {
    return std::pair(rank(a), folded(a->user)) < std::pair(rank(b), folded(b->user));
  });
  std::vector<std::string> states;
  for (const Outcome* o : expected) states.push_back(o->state);
  ASSERT_EQ(states, (std::vector<std::string>{"failed", "stopped", "done", "done", "done"}));

  std::vector<std::string> lines;
  std::istringstream table(shown.out);
  for (std::string line; std::getline(table, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), expected.size() + 3) << shown.out;
  std::vector<std::size_t> starts;
  for (const char* heading :
       {"STATE", "USER", "MACHINE", "CREATED", "BEFORE", "ENDED (UTC)", "EXIT CODE", "MESSAGE"}) {
    starts.push_back(lines[0].find(heading));
    ASSERT_NE(starts.back(), std::string::npos) << lines[0];
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Outcome& o = *expected[i];
    SCOPED_TRACE("table line " + std::to_string(i + 1) + ": " + lines[i + 1]);
    const std::vector<std::string> row = cells(lines[i + 1], starts);
    EXPECT_EQ(row[0], o.state);
    EXPECT_EQ(row[1], o.user);
    EXPECT_EQ(row[2], machine);
    EXPECT_EQ(row[3], created_cell(o));
    EXPECT_EQ(row[4], std::to_string(o.before));
    EXPECT_GE(row[5], report::iso_utc(o.started));
    EXPECT_LE(row[5], report::iso_utc(o.ended));
    EXPECT_EQ(row[6], std::to_string(o.exit_code));
    EXPECT_EQ(row[7], o.message);
  }
  EXPECT_EQ(lines[expected.size() + 1], "");
  const auto in_state = [&](const std::string& state) {
    return std::to_string(std::count(states.begin(), states.end(), state));
  };
  std::size_t created = 0;
  for (const Outcome* o : expected) created += o->created;
  EXPECT_EQ(lines[expected.size() + 2],
            std::to_string(expected.size()) + " reports: " + in_state("failed") + " failed, " +
                in_state("stopped") + " stopped, " + in_state("done") + " done; " +
                std::to_string(created) + " appointments created.");

  // The page: the office's totals, then one row for each user, in the same order, with that
  // user's state and export.
  const std::string whole_page = read_file(page);
  for (const std::string state : {"failed", "stopped", "not-whole", "no-export", "done"}) {
    EXPECT_NE(whole_page.find("<tr class=\"" + state + "\"><td class=\"state\">" + state +
                              "</td><td class=\"number\">" + in_state(state) + "</td></tr>"),
              std::string::npos)
        << state;
  }
  EXPECT_NE(whole_page.find("<tr><th>Appointments created</th><td class=\"number\">" +
                            std::to_string(created) + "</td></tr>"),
            std::string::npos);
  const std::size_t reports_table = whole_page.find("<table id=\"reports\">");
  ASSERT_NE(reports_table, std::string::npos) << whole_page;
  const std::string html = whole_page.substr(reports_table);
  const std::regex page_row(
      "<tr class=\"([a-z]+)\"><td class=\"state\">([a-z]+)</td><td>([^<]*)</td>"
      "<td>([^<]*)</td><td><code>([^<]*)</code></td><td class=\"number\">([^<]*)</td>"
      "<td class=\"number\">([0-9]+)</td><td class=\"time\">[^<]*</td>"
      "<td class=\"number\">([^<]*)</td><td class=\"message\">([^<]*)</td></tr>");
  std::vector<std::smatch> rows;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), page_row);
       it != std::sregex_iterator(); ++it) {
    rows.push_back(*it);
  }
  std::size_t row_tags = 0;
  for (std::size_t at = html.find("<tr class="); at != std::string::npos;
       at = html.find("<tr class=", at + 1)) {
    ++row_tags;
  }
  EXPECT_EQ(row_tags, expected.size()) << html;
  ASSERT_EQ(rows.size(), expected.size()) << html;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Outcome& o = *expected[i];
    SCOPED_TRACE("page row " + std::to_string(i + 1) + ": " + rows[i].str());
    EXPECT_EQ(rows[i][1], o.state);
    EXPECT_EQ(rows[i][2], o.state);
    EXPECT_EQ(rows[i][3], o.page_user);
    EXPECT_EQ(rows[i][4], machine);
    EXPECT_EQ(rows[i][5], o.export_file);
    EXPECT_EQ(rows[i][6], created_cell(o));
    EXPECT_EQ(rows[i][7], std::to_string(o.before));
    EXPECT_EQ(rows[i][8], std::to_string(o.exit_code));
    EXPECT_EQ(rows[i][9], o.message);
  }
}

}  // namespace
}  // namespace cli_test
