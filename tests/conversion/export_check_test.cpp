// The check of what the reader will not read of an export, or will read as something else.
#include "export_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace conversion {

// For the failure messages of the findings compared whole.
void PrintTo(const ExportFindings& f, std::ostream* out) {
  *out << "{after Ctrl-Z " << f.bytes_after_ctrl_z << " (line " << f.ctrl_z_line
       << "), no appointment line " << f.no_appointment_line << ", first line an appointment "
       << f.first_line_is_appointment << ", lines " << f.lines
       << ", misshapen " << f.misshapen << " (from " << f.first_misshapen_line << "), lone LFs "
       << f.lone_lfs << " (from " << f.first_lone_lf_line << "), odd dates " << f.odd_dates
       << " (from " << f.first_odd_date_line << "), marked texts " << f.marked_texts
       << " (from " << f.first_marked_text_line << ")}";
}

namespace {

const std::string kHeader =
    "\"Private\",\"Category\",\"Start\",\"End\",\"Text\",\"Notes\",\"Owner\",\"Alarm\"\r\n";

// The text goes into column 5 and the flag into column 8 exactly as given, with no quoting or
// escaping, so a case can break the record through them. A flag of 0 followed by a quote, for
// example, opens a quoted stretch that swallows the CR LF and joins the next record on: two calls
// then count as one line. An empty end leaves the record open at the end of the export.
std::string line(const std::string& text, const std::string& flag = "0",
                 const std::string& end = "\r\n") {
  return "1,\"alpha\",\"2026-01-12 09:30\",\"2026-01-12 10:00\",\"" + text +
         "\",\"beta\",\"gamma\"," + flag + end;
}

// Sets the text columns 2, 5, 6 and 7 apart from each other, to show that a 0xFE byte is counted
// in column 5 only: the record with it in the other three adds nothing to marked_texts.
std::string columns(const std::string& text2, const std::string& text, const std::string& text6,
                    const std::string& text7) {
  return "1,\"" + text2 + "\",\"2026-01-12 09:30\",\"2026-01-12 10:00\",\"" + text + "\",\"" +
         text6 + "\",\"" + text7 + "\",0\r\n";
}

// Start and end go in unchecked. Other separators, seconds and even a CR LF between date and time
// pass as good dates; a missing zero, another order of the parts, a missing time or trailing
// characters make the date odd. odd_dates counts lines, not dates: a record with both dates wrong
// adds one.
std::string dated(const std::string& start, const std::string& end) {
  return "1,\"alpha\",\"" + start + "\",\"" + end + "\",\"Text\",\"beta\",\"gamma\",0\r\n";
}

// Runs each export through ExportCheck and compares the findings whole. Members a case does not
// name keep their defaults, so a finding too many fails it just as a missed one does.
TEST(ExportCheck, FindsWhatTheReaderLeavesOutOrReadsAsSomethingElse) {
  const std::string three = line("One") + line("Two") + line("Three");
  // Only the quotes around the flags in columns 1 and 8 break the shape; the dates are good, so
  // nothing but misshapen is expected.
  const std::string spreadsheet =
      "\"1\",\"alpha\",\"2026-01-12 09:30\",\"2026-01-12 10:00\",\"Office\",\"\",\"\",\"0\"\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    ExportFindings found;
    TextEncoding encoding = TextEncoding::ansi;
  };
  const std::vector<Case> cases = {
      // What the reader reads whole.
      {"an export as the organiser writes it", kHeader + three, {.lines = 3}},
      {"line breaks inside quotes, CR LF and lone CR",
       kHeader + line("Budget review\r\nRoom 4\rbring slides") + line("Two"), {.lines = 2}},
      {"lines ending in a lone CR", kHeader + line("One", "0", "\r") + line("Two", "0", "\r"),
       {.lines = 2}},
      {"a last line without its end", kHeader + line("One") + line("Two", "0", ""), {.lines = 2}},
      {"blank lines", kHeader + "\r\n" + line("One") + "\r\n\r\n", {.lines = 1}},
      {"a Ctrl-Z as the last byte", kHeader + three + "\x1A", {.ctrl_z_line = 5, .lines = 3}},
      {"text after column 8", kHeader + line("One", "0, extra"), {.lines = 1}},
      {"seconds, and other marks between a date's parts",
       kHeader + dated("1999/12/31 23:45:10", "1999.12.31T23.59") +
           dated("2026-01-12\r\n09:30", "2026-01-12 10:00"),
       {.lines = 2}},
      {"an empty export", "", {}},
      {"only the header", kHeader, {}},
      // What it does not.
      {"a Ctrl-Z after the first record", kHeader + line("One") + "\x1A" + line("Two") + line("Three"),
       {.bytes_after_ctrl_z = (line("Two") + line("Three")).size(), .ctrl_z_line = 3, .lines = 1}},
      {"a Ctrl-Z inside a text", kHeader + line("One\x1AMore") + line("Two"),
       {.bytes_after_ctrl_z = line("One\x1AMore").size() - line("One\x1AMore").find('\x1A') - 1 +
                        line("Two").size(),
        .ctrl_z_line = 2,
        .lines = 1,
        .misshapen = 1,
        .first_misshapen_line = 2}},
      {"lines ending in LF alone",
       "header\n" + line("One", "0", "\n") + line("Two", "0", "\n"), {.no_appointment_line = true}},
      {"every column quoted, as a spreadsheet saves it", kHeader + spreadsheet + spreadsheet,
       {.lines = 2, .misshapen = 2, .first_misshapen_line = 2}},
      {"column 8 quoted", kHeader + line("One") + line("Two", "\"0\""),
       {.lines = 2, .misshapen = 1, .first_misshapen_line = 3}},
      {"a quote after column 8 joins the next line", kHeader + line("One", "0\"") + line("Two"),
       {.lines = 1, .misshapen = 1, .first_misshapen_line = 2}},
      {"no column 8", kHeader + line("One", ""), {.lines = 1, .misshapen = 1, .first_misshapen_line = 2}},
      {"a quote inside a text", kHeader + line("One") + line("say \"hi\""),
       {.lines = 2, .misshapen = 1, .first_misshapen_line = 3}},
      {"a short line between records", kHeader + line("One") + "x,y\r\n" + line("Two"),
       {.lines = 3, .misshapen = 1, .first_misshapen_line = 3}},
      {"only short lines", kHeader + "a\r\nb\r\n",
       {.no_appointment_line = true, .lines = 2, .misshapen = 2, .first_misshapen_line = 2}},
      {"a CR followed by two LFs", kHeader + line("One", "0", "\r\n\n") + line("Two"),
       {.lines = 2, .misshapen = 1, .first_misshapen_line = 3}},
      {"an LF inside a quoted text", kHeader + line("One") + line("Budget review\nRoom 4"),
       {.lines = 2, .lone_lfs = 1, .first_lone_lf_line = 3}},
      {"an odd quote joins the lines after it", kHeader + line("say \"hi") + line("Two"),
       {.lines = 1, .misshapen = 1, .first_misshapen_line = 2}},
      {"the shortest record: empty dates", kHeader + "0,\"\",\"\",\"\",\"\",\"\",\"\",0\r\n",
       {.lines = 1, .odd_dates = 1, .first_odd_date_line = 2}},
      {"dates the reformatting would garble",
       kHeader + line("One") + dated("2001-6-4 9:05", "2001-06-04 10:00") +
           dated("2001-06-04 09:05", "06/04/2001 10:00") + dated("2001-06-04", "2001-06-04") +
           dated("2001-06-04 09:05 PM", "2001-06-04 10:00") +
           dated("2001-06-04 09:05", "2001-06-04 10:00:5") +
           dated("2001-06-04 09:05", "2001-06-0410:00:00") + line("Two"),
       {.lines = 8, .odd_dates = 6, .first_odd_date_line = 3}},
      {"a line not of the shape counts once, whatever its dates",
       kHeader + "\"1\",\"alpha\",\"\",\"\",\"Office\",\"\",\"\",\"0\"\r\n",
       {.lines = 1, .misshapen = 1, .first_misshapen_line = 2}},
      {"a first line of the shape whose dates are column names",
       "0,\"Category\",\"Start\",\"End\",\"Text\",\"Notes\",\"Owner\",0\r\n" + three,
       {.lines = 3}},
      {"no line of column names", three,
       {.first_line_is_appointment = true, .lines = 2}},
      {"one appointment, and no line of column names", line("One"),
       {.first_line_is_appointment = true}},
      {"no line of column names after a UTF-8 mark", "\xEF\xBB\xBF" + three,
       {.first_line_is_appointment = true, .lines = 2},
       TextEncoding::utf8},
      {"the byte 0xFE in an appointment's text, read as ANSI",
       kHeader + line("One") + line("Fundur me\xF0 \xFE" "eim") +
           line("Two\r\nlines, then \xFE") + columns("\xFE", "Three", "\xFE", "\xFE"),
       {.lines = 4, .marked_texts = 2, .first_marked_text_line = 3}},
      {"the byte 0xFE in a text of a line not of the shape counts once",
       kHeader + "\"1\",\"alpha\",\"2026-01-12 09:30\",\"2026-01-12 10:00\","
                 "\"\xFE\",\"\",\"\",\"0\"\r\n",
       {.lines = 1, .misshapen = 1, .first_misshapen_line = 2}},
      {"the byte 0xFE read as UTF-8, whose own check refuses it", kHeader + line("\xFE"),
       {.lines = 1},
       TextEncoding::utf8},
  };
  for (const Case& c : cases) {
    // The findings must not depend on how the bytes are cut up, so the check has to carry its
    // state from one add() to the next. The first size hands over the whole export at once; single
    // bytes split each CR LF and the UTF-8 mark; sevens put the cuts at shifting places.
    for (const std::size_t piece : {c.bytes.size() + 1, std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + ", in pieces of " + std::to_string(piece));
      ExportCheck check(c.encoding);
      // For the empty export the loop does not run, so finish() is also tested with no add()
      // before it.
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
        // substr shortens the last piece to what is left.
        check.add(std::string_view(c.bytes).substr(at, piece));
      }
      const ExportFindings found = check.finish();
      EXPECT_EQ(found, c.found);
      // Keeps any() and describe() in step: a finding known to only one of them fails here as soon
      // as a case has it.
      EXPECT_EQ(found.any(), !describe(found).empty());
    }
  }
}

// Gives describe() findings filled in by hand, so the counts need not fit a real export. Comparing
// the vectors also fixes the order of the sentences.
TEST(ExportCheck, SaysWhatItFoundAndHowMuchItTouches) {
  ExportFindings found;
  found.bytes_after_ctrl_z = 265;
  found.ctrl_z_line = 3;
  found.lines = 4;
  // Equal to lines, which selects the wording "All 4 lines"; the 1 of 5 further down selects "1 of
  // the 5 lines" and a singular verb.
  found.misshapen = 4;
  found.first_misshapen_line = 2;
  found.lone_lfs = 1;
  found.first_lone_lf_line = 7;
  const std::vector<std::string> expected = {
      "Line 3 holds a Ctrl-Z (an end-of-file mark), where reading stops: the 265 bytes after it "
      "are never read.",
      "All 4 lines after the first, starting with line 2, do not have the export's shape (a "
      "one-character flag, six quoted texts, a one-character flag): a short line is passed over, "
      "a longer one posted from shifted columns.",
      "1 line break inside quoted texts, starting on line 7, is an LF without a CR: the converter "
      "drops it, and the lines on each side run together."};
  EXPECT_EQ(describe(found), expected);
  // Clears the counts from above, which would otherwise add their own sentences.
  found = {};
  found.no_appointment_line = true;
  found.lines = 5;
  found.misshapen = 1;
  found.first_misshapen_line = 4;
  // Has to stop the test on failure, since the next lines index both elements.
  ASSERT_EQ(describe(found).size(), 2u);
  EXPECT_TRUE(describe(found)[0].starts_with("No line of the export is read as an appointment"));
  EXPECT_TRUE(describe(found)[1].starts_with("1 of the 5 lines after the first, starting with "
                                             "line 4, does not have"));
  // Each finding of lines alone, with its counts in the sentence.
  struct Case {
    ExportFindings found;
    std::string sentence;
  };
  // With lines and marked_texts both 1 the sentence opens "The line after the first", without a
  // number, where 2 of 3 gives "2 of the 3 lines".
  const std::vector<Case> cases = {
      {{.lines = 3, .odd_dates = 2, .first_odd_date_line = 5},
       "2 of the 3 lines after the first, starting with line 5, have a start or end date not of "
       "the form YYYY-MM-DD HH:MM: the converter takes a date's parts from fixed places in it, so "
       "such a date reaches Solvane garbled."},
      {{.first_line_is_appointment = true},
       "The first line, which the converter passes over as the line of column names, is an "
       "appointment of the export's shape: it would not be created. An export saved without its "
       "line of column names needs one put above its first appointment (any line does)."},
      {{.lines = 1, .marked_texts = 1, .first_marked_text_line = 2},
       "The line after the first, starting with line 2, holds the byte 0xFE (a letter in most "
       "ANSI code pages) in the appointment's text: the converter takes that byte for a line "
       "break, so the subject ends before it and the text has a line break in its place. Saved "
       "as \"UTF-8 with BOM\", the export is read as it is."},
  };
  for (const Case& c : cases) {
    // A vector of one element, so an additional sentence fails too: lines on its own must not
    // produce one.
    EXPECT_EQ(describe(c.found), std::vector<std::string>{c.sentence});
  }
}

}  // namespace
}  // namespace conversion
