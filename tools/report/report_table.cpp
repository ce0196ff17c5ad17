/*
 * Turns the entries of a report folder into what the user sees: their order, a console table, an
 * HTML page and an exit code. All of these rest on rank(), which gives each entry a number from
 * its state, so order, totals and exit code cannot disagree about a state. row_of makes the cells
 * that both the table and the page start from, and count_line gives both the same summary. Texts
 * pass through report::printable first and, for the page, through html_escaped after it. The table
 * and the page keep the order of the entries they get, so sort_by_urgency has to run before them.
 */
#include "report_table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <tuple>

#include "utf8_text.h"

namespace a5report {
namespace {

using report::RunReport;

constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

// The states, most urgent first; a state's rank is its place here: a file that is no report,
// failed, stopped, not whole (converted, but the export was not read whole: the user has work
// left), no export yet (nothing to convert: settled, as done is, but shown apart), done.
constexpr std::array<std::string_view, 6> kStatesByUrgency = {
    "unreadable",      report::kFailed,   report::kStopped,
    report::kNotWhole, report::kNoExport, report::kDone};
// Each number is the index of its state in kStatesByUrgency, and kRankDone is also the last index,
// from which Counts takes its size. A new state needs its place in both lists, and its side of
// kRankNoExport decides the exit code.
constexpr std::size_t kRankUnreadable = 0;
constexpr std::size_t kRankFailed = 1;
constexpr std::size_t kRankStopped = 2;
constexpr std::size_t kRankNotWhole = 3;
constexpr std::size_t kRankNoExport = 4;
constexpr std::size_t kRankDone = 5;

// Compares the state with ranks 1 to 4 only; a state that matches none of them gets kRankDone. The
// result is therefore between 0 and 5 and can index Counts directly.
std::size_t rank(const FolderEntry& entry) {
  if (!entry.report) return kRankUnreadable;
  for (std::size_t r = kRankFailed; r < kRankDone; ++r) {
    if (entry.report->state == kStatesByUrgency[r]) return r;
  }
  return kRankDone;
}

// What a run created: for a stopped one, of how many it set out to create, when the export's
// appointments were counted ("45 of 300").
std::string created_text(const RunReport& r) {
  std::string text = std::to_string(r.created);
  if (r.state == report::kStopped && r.appointments > 0) {
    // The numbers are unsigned, so the subtraction is made only when it cannot wrap below zero.
    // With 303 appointments, 3 there before and 12 created, this gives 300 and the text "12 of
    // 300".
    const std::uint64_t to_create =
        r.appointments > r.before ? r.appointments - r.before : r.created;
    // Keeps the total from falling below what was created: with 10 appointments, 3 before and 9
    // created, the difference is 7, and the text is "9 of 9".
    text += " of " + std::to_string(std::max(to_create, r.created));
  }
  return text;
}

// Changes ASCII letters only. The bytes of other UTF-8 characters stay as they are, so the result
// does not depend on a locale.
std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string state_of(const FolderEntry& entry) {
  return entry.report ? entry.report->state : std::string(kStatesByUrgency[kRankUnreadable]);
}

std::string exit_code_text(int code) {
  if (code >= 0) return std::to_string(code);
  // A code past 0x7FFFFFFF, as 0xC000013A after a second Ctrl+C, reads best in hex.
  constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                         '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  // The conversion keeps the 32 bits of a negative code, and shifting an unsigned value brings in
  // zeros rather than copies of the sign bit.
  const auto bits = static_cast<std::uint32_t>(code);
  std::string text = "0x";
  // Takes four bits at a time from the top, so there are eight digits, leading zeros included: -1
  // becomes 0xFFFFFFFF.
  for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(bits >> shift) & 0xf];
  return text;
}

// The cells of one row, every text made printable.
struct Row {
  // The order of the members matters: row_of and the heading in table_text fill them by position.
  std::string state, user, machine, created, before, ended, exit_code, message;
};

Row row_of(const FolderEntry& entry) {
  if (!entry.report) {
    // A file that is no report has no user, times or counts to show, so its name and problem share
    // the message cell.
    return {
        "unreadable",
        "",
        "",
        "",
        "",
        "",
        "",
        report::printable(entry.file, kWhole) + ": " + report::printable(entry.problem, kWhole)};
  }
  const RunReport& r = *entry.report;
  return {r.state,
          report::printable(r.user, kWhole),
          report::printable(r.machine, kWhole),
          created_text(r),
          std::to_string(r.before),
          report::iso_utc(r.ended),
          exit_code_text(r.exit_code),
          report::printable(r.message, kWhole)};
}

// How many characters a printable text takes.
std::size_t width(std::string_view text) {
  // Skips UTF-8 continuation bytes, those of the form 10xxxxxx, and counts the rest: a "Jürgen" of
  // 7 bytes is 6 characters wide. Counting bytes would push the columns after it out of line.
  std::size_t characters = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xc0u) != 0x80) ++characters;
  }
  return characters;
}

void pad(std::string& line, std::string_view text, std::size_t to, bool right) {
  // The smaller of the two widths is subtracted, so a text wider than the column gets no fill
  // instead of a huge unsigned number. A 2-character text in a 7-character column gets 5 spaces.
  const std::size_t fill = to - std::min(to, width(text));
  if (right) line.append(fill, ' ');
  line += text;
  if (!right) line.append(fill, ' ');
}

using Counts = std::array<std::size_t, kRankDone + 1>;

Counts counts_of(const std::vector<FolderEntry>& entries) {
  // The braces set every count to zero before the counting. Each entry adds to exactly one count,
  // so together they make entries.size().
  Counts counts{};
  for (const FolderEntry& entry : entries) ++counts[rank(entry)];
  return counts;
}

std::uint64_t created_in_all(const std::vector<FolderEntry>& entries) {
  std::uint64_t created = 0;
  for (const FolderEntry& entry : entries) {
    if (entry.report) created += entry.report->created;
  }
  return created;
}

std::string count_line(const std::vector<FolderEntry>& entries) {
  const Counts counts = counts_of(entries);
  // Cannot wrap, since the unreadable files are themselves among the entries.
  const std::size_t reports = entries.size() - counts[kRankUnreadable];
  if (entries.empty()) return "No reports (*.json) in this folder.";
  std::string line = std::to_string(reports) + (reports == 1 ? " report: " : " reports: ") +
                     std::to_string(counts[kRankFailed]) + " failed, " +
                     std::to_string(counts[kRankStopped]) +
                     " stopped, ";
  // The failed, stopped and done counts are told even at zero; this one and the next appear only
  // when there is something to tell.
  if (counts[kRankNotWhole] > 0) line += std::to_string(counts[kRankNotWhole]) + " not whole, ";
  if (counts[kRankNoExport] > 0) {
    line += std::to_string(counts[kRankNoExport]) + " with no export yet, ";
  }
  line += std::to_string(counts[kRankDone]) + " done";
  const std::uint64_t created = created_in_all(entries);
  line += "; " + std::to_string(created) + (created == 1 ? " appointment" : " appointments") +
          " created";
  if (counts[kRankUnreadable] > 0) {
    line += "; " + std::to_string(counts[kRankUnreadable]) +
            (counts[kRankUnreadable] == 1 ? " file is not a readable report" : " files are not readable reports");
  }
  return line + ".";
}

// One pass over the bytes, so the & of an entity just written is not escaped again. Call it once
// per text: a second call would turn &amp; into &amp;amp;. With both kinds of quotes replaced, the
// result fits inside an attribute value as well as between tags.
std::string html_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

void sort_by_urgency(std::vector<FolderEntry>& entries) {
  const auto key = [](const FolderEntry& entry) {
    // Static, so that the references below have a string to refer to when the entry has no report.
    static const std::string none;
    const std::string& user = entry.report ? entry.report->user : none;
    const std::string& machine = entry.report ? entry.report->machine : none;
    // Compared from left to right. The user as written comes before the machine, so "Bob" on PC-9
    // stands before "bob" on PC-1: their folded names are equal, and B is the lower byte. Files
    // that are no report have an empty user and machine, so their file names decide.
    return std::tuple(rank(entry), folded(user), user, folded(machine), machine, entry.file);
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&key](const FolderEntry& a, const FolderEntry& b) { return key(a) < key(b); });
}

std::string table_text(const std::vector<FolderEntry>& entries) {
  const Row heading{"STATE",  "USER",        "MACHINE",   "CREATED",
                    "BEFORE", "ENDED (UTC)", "EXIT CODE", "MESSAGE"};
  // The heading is an ordinary first row, so the widths measured below cover it too, and a column
  // is at least as wide as its heading.
  std::vector<Row> rows{heading};
  for (const FolderEntry& entry : entries) rows.push_back(row_of(entry));
  constexpr std::size_t kCells = 8;
  std::array<std::size_t, kCells> widths{};
  for (const Row& row : rows) {
    // The same order as in the second loop below: widths[i] is measured here for cell i and used
    // there for cell i.
    const std::array<const std::string*, kCells> cells = {&row.state,     &row.user,   &row.machine,
                                                          &row.created,   &row.before, &row.ended,
                                                          &row.exit_code, &row.message};
    for (std::size_t i = 0; i < kCells; ++i) widths[i] = std::max(widths[i], width(*cells[i]));
  }
  std::string text;
  for (const Row& row : rows) {
    const std::array<const std::string*, kCells> cells = {&row.state,     &row.user,   &row.machine,
                                                          &row.created,   &row.before, &row.ended,
                                                          &row.exit_code, &row.message};
    std::string line;
    for (std::size_t i = 0; i < kCells; ++i) {
      if (i > 0) line += "  ";
      // The counts and the exit code stand right, under the right end of their heading.
      const bool right = (i == 3 || i == 4 || i == 6) && &row != &rows.front();
      // The heading is told from the other rows by its address, since a text cell could hold the
      // same words.
      pad(line, *cells[i], widths[i], right);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text + "\n" + count_line(entries) + "\n";
}

std::string leftover_text(std::string_view name) {
  // Made printable but not HTML-escaped, because the same text goes to the console; html_page
  // escapes it itself.
  return report::printable(name, kWhole) +
         ": the temporary file of a report being written; if it stays, its run was cut off "
         "(killed, hung, or its computer stopped) before its report was whole: see to that run";
}

std::string html_page(const std::vector<FolderEntry>& entries, std::string_view folder,
                      std::uint64_t made, const std::vector<std::string>& leftovers) {
  const std::string shown_folder = html_escaped(report::printable(folder, kWhole));
  // The marker has to be the very first bytes: write_page compares the start of an existing file
  // with it before replacing it. A changed marker makes pages written earlier count as someone
  // else's.
  std::string page(kPageMarker);
  page +=
      "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Nothing from elsewhere and no script, even if a text got through unescaped.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n"
      "<title>Run reports: " +
      shown_folder +
      "</title>\n"
      "<style>\n"
      "body { font-family: sans-serif; margin: 1.5em; color: #000; background: #fff; }\n"
      "table { border-collapse: collapse; margin-bottom: 1em; }\n"
      "th, td { border: 1px solid #888; padding: 0.3em 0.6em; text-align: left; "
      "vertical-align: top; }\n"
      "th { background: #e0e0e0; }\n"
      "td.number { text-align: right; }\n"
      "td.number, td.time { white-space: nowrap; }\n"
      "td.state { font-weight: bold; }\n"
      // Colours in the reports' table alone: the totals name the states in words.
      "td.message { white-space: pre-wrap; }\n"
      "#reports tr.failed td.state { background: #c62828; color: #fff; }\n"
      "#reports tr.stopped td.state { background: #f9a825; color: #000; }\n"
      "#reports tr.not-whole td.state { background: #ef6c00; color: #000; }\n"
      "#reports tr.no-export td.state { background: #1565c0; color: #fff; }\n"
      "#reports tr.done td.state { background: #2e7d32; color: #fff; }\n"
      "#reports tr.unreadable td.state { background: #546e7a; color: #fff; }\n"
      "#warnings li { color: #b71c1c; }\n"
      "</style>\n</head>\n<body>\n"
      "<h1>Run reports</h1>\n"
      "<p>Folder: <code>" +
      shown_folder +
      "</code></p>\n"
      "<p id=\"made\">Made " +
      report::iso_utc(made) +
      " (UTC)</p>\n"
      "<p id=\"summary\">" +
      html_escaped(count_line(entries)) + "</p>\n";

  // The office's totals: the users in each state, the appointments created.
  const Counts counts = counts_of(entries);
  page += "<table id=\"totals\">\n<thead><tr><th>State</th><th>Users</th></tr></thead>\n<tbody>\n";
  // The name goes into the page unescaped because it comes from kStatesByUrgency, not from a
  // report.
  const auto total_row = [&](std::size_t r) {
    const std::string name(kStatesByUrgency[r]);
    page += "<tr class=\"" + name + "\"><td class=\"state\">" + name +
            "</td><td class=\"number\">" + std::to_string(counts[r]) + "</td></tr>\n";
  };
  // The runs' states in order of urgency, then the files that are no report.
  for (std::size_t r = kRankFailed; r <= kRankDone; ++r) total_row(r);
  total_row(kRankUnreadable);
  page += "<tr><th>Appointments created</th><td class=\"number\">" +
          std::to_string(created_in_all(entries)) + "</td></tr>\n</tbody>\n</table>\n";

  if (!leftovers.empty()) {
    page += "<ul id=\"warnings\">\n";
    for (const std::string& name : leftovers) {
      page += "<li>" + html_escaped(leftover_text(name)) + "</li>\n";
    }
    page += "</ul>\n";
  }

  // These nine headings stand in the order in which the loop below writes its cells. The Export
  // column is the page's own and has no member in Row.
  page +=
      "<table id=\"reports\">\n<thead><tr><th>State</th><th>User</th><th>Machine</th>"
      "<th>Export</th><th>Created</th><th>Before</th><th>Ended (UTC)</th><th>Exit code</th>"
      "<th>Message</th></tr></thead>\n<tbody>\n";
  for (const FolderEntry& entry : entries) {
    const Row row = row_of(entry);
    // Serves as the row's class as well as its text, and the style rules above pick the colour by
    // that class, so a state's name has to match its rule.
    const std::string state = html_escaped(state_of(entry));
    const std::string export_path =
        entry.report ? html_escaped(report::printable(entry.report->export_path, kWhole)) : "";
    // The message's own lines as lines: the server's reason stands under the failure.
    std::string message;
    // Works from the report's own message, since in row.message the line breaks are already
    // written out as \n. Each line is made printable and escaped alone, and a real line break is
    // put between them, which the pre-wrap style shows. For "One.\nTwo.", find gives 4, "One." is
    // added, five characters are dropped, and "Two." is added as the last piece. An empty message
    // passes through once and adds nothing.
    if (entry.report) {
      std::string_view rest = entry.report->message;
      for (std::size_t end = rest.find('\n');; end = rest.find('\n')) {
        message += html_escaped(report::printable(rest.substr(0, end), kWhole));
        if (end == std::string_view::npos) break;
        message += '\n';
        rest.remove_prefix(end + 1);
      }
    } else {
      // Already printable from row_of, so only the escaping is left to do.
      message = html_escaped(row.message);
    }
    page += "<tr class=\"" + state + "\"><td class=\"state\">" + state + "</td><td>" +
            html_escaped(row.user) + "</td><td>" + html_escaped(row.machine) + "</td><td><code>" +
            export_path + "</code></td><td class=\"number\">" + html_escaped(row.created) +
            "</td><td class=\"number\">" + row.before + "</td><td class=\"time\">" + row.ended +
            "</td><td class=\"number\">" + html_escaped(row.exit_code) +
            "</td><td class=\"message\">" + message + "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n</body>\n</html>\n";
  return page;
}

ExitCode exit_code_for(const std::vector<FolderEntry>& entries) {
  if (entries.empty()) return kNotAllDone;
  for (const FolderEntry& entry : entries) {
    // Relies on the order of the ranks: 0 to 3 leave something to see to, while 4 and 5, no export
    // and done, are settled. One entry below the line decides for the whole folder.
    if (rank(entry) < kRankNoExport) return kNotAllDone;
  }
  return kAllDone;
}

}  // namespace a5report
