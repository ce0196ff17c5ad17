/*
 * Checks the parsing of one folded export line into a fieldtyp record, and the rearranging of its
 * dates. Hand-written tables pin the results for well-formed, damaged and short lines; the
 * expected rest of the line shows where parsing stopped. One worked example takes raw export bytes
 * through folding, line reading and parsing in the order the data needs. The last tests compare
 * both forms of GetFields and fixdatetime with the step-by-step model in reference, on random
 * input from fixed seeds, so a failure comes back on the next run.
 */
#include "fields.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "export_generator.h"
#include "fold.h"
#include "format_reference.h"
#include "line_reader.h"

namespace conversion {
namespace {

using namespace std::string_literals;

// The checks are non-fatal, so one damaged line reports all the fields it got wrong. The
// comparison with the model then asks HasFailure() whether to stop.
void expect_record(const fieldtyp& actual, const fieldtyp& expected) {
  EXPECT_EQ(actual.personal, expected.personal);
  EXPECT_EQ(actual.text2, expected.text2);
  EXPECT_EQ(actual.startdate, expected.startdate);
  EXPECT_EQ(actual.enddate, expected.enddate);
  EXPECT_EQ(actual.subject, expected.subject);
  EXPECT_EQ(actual.bodytext, expected.bodytext);
  EXPECT_EQ(actual.text6, expected.text6);
  EXPECT_EQ(actual.text7, expected.text7);
  EXPECT_EQ(actual.flag8, expected.flag8);
}

// An appointment line as the export lays it out.
std::string line_of(char column1, const std::vector<std::string>& texts, char column8) {
  std::string line(1, column1);
  // The text goes in as it is, with no escaping, so a quote inside it would end the column early.
  // For example '1', {"a", "b"} and '0' give 1,"a","b",0.
  for (const std::string& text : texts) line += ",\"" + text + "\"";
  return line + "," + column8;
}

struct FieldsCase {
  const char* name;
  // The input; record and rest below are what must come out of it. The rest begins with column 8's
  // own character, because GetFields reads that flag without taking it off the line.
  std::string line;
  fieldtyp record;
  std::string rest;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of FieldsCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const FieldsCase& c, std::ostream* out) { *out << c.name; }

const std::vector<FieldsCase>& fields_cases() {
  // In the shifted case the quote after a ends column 2. The next two characters, b and a quote,
  // are skipped as if they were the separator, so column 3 is a lone comma and its date becomes
  // "//, :". Then 20 is skipped and column 4 is 01-06-04 14:00, whose fixed positions give "-0/
  // 1/01-0 :0:". Column 5 starts on a real separator again, one column late, and the flag is read
  // from the quote before t7.
  static const std::vector<FieldsCase> cases = {
      {"ordinary",
       line_of('1',
               {"alpha", "2001-06-04 14:00", "2001-06-04 15:30", "Budget review", "beta", "gamma"},
               '0'),
       {true, "alpha", "06/04/2001 14:00", "06/04/2001 15:30", "Budget review", "", "beta", "gamma",
        false},
       "0"},
      {"empty_columns",
       R"(0,"","","","","","",1)",
       {false, "", "// :", "// :", "", "", "", "", true},
       "1"},
      {"quote_in_text_shifts_columns",
       R"(1,"a"b","2001-06-04 14:00","2001-06-04 15:30","s","t6","t7",1)",
       {true, "a", "//, :", "-0/ 1/01-0 :0:", "2001-06-04 15:30", "", "s", "t6", true},
       R"("t7",1)"},
      {"markers_stay_outside_column_5",
       line_of('1',
               {"a\xfe"
                "b",
                "", "", "x\xfey", "be\xfeta", "\xfe"},
               '1'),
       {true,
        "a\xfe"
        "b",
        "// :", "// :", "x", "x\r\ny", "be\xfeta", "\xfe", true},
       "1"},
      {"nul_bytes_are_text",
       line_of('1', {"a\0b"s, "", "", "c\0d"s, "", ""}, '1'),
       {true, "a\0b"s, "// :", "// :", "c\0d"s, "", "", "", true},
       "1"},
      // Without a closing quote, each column takes its two characters and column 7 one.
      {"one_quote_and_22_letters",
       R"(1,"ABCDEFGHIJKLMNOPQRSTUV)",
       {true, "", "// :", "// :", "", "", "", "", true},
       "LMNOPQRSTUV"},
      {"line_ends_after_column_7",
       R"(1,"a","b","c","d","e","f")",
       {true, "a", "//b :", "//c :", "d", "", "e", "f", false},
       ""},
      {"line_runs_out_in_column_3",
       R"(1,"a","b")",
       {true, "a", "//b :", "// :", "", "", "", "", false},
       ""},
      {"shorter_than_the_first_three", "1", {true, "", "// :", "// :", "", "", "", "", false}, ""},
      {"empty_line", "", {false, "", "// :", "// :", "", "", "", "", false}, ""},
      {"anything_after_column_8_kept",
       line_of('1', {"", "", "", "", "", ""}, '0') + ",extra",
       {true, "", "// :", "// :", "", "", "", "", false},
       "0,extra"},
  };
  return cases;
}

class FieldsTable : public testing::TestWithParam<FieldsCase> {};

TEST_P(FieldsTable, FillsRecordAndLeavesRest) {
  const FieldsCase& c = GetParam();
  // A copy, since this form of GetFields cuts what it has parsed off the string it is given.
  std::string line = c.line;
  fieldtyp record;
  GetFields(line, record);
  expect_record(record, c.record);
  EXPECT_EQ(line, c.rest);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FieldsTable, testing::ValuesIn(fields_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(GetFields, FlagsAreFalseOnlyForTheDigitZero) {
  const std::vector<std::pair<char, bool>> flags = {{'0', false}, {'1', true}, {'T', true},
                                                    {'f', true},  {' ', true}, {'"', true}};
  for (const auto& [flag, expected] : flags) {
    // The same character stands at both ends of the line, so one parse checks both flags. Even a
    // quote in column 1 does not shift the columns, because that column is taken by position.
    std::string line = line_of(flag, {"", "", "", "", "", ""}, flag);
    fieldtyp record;
    GetFields(line, record);
    EXPECT_EQ(record.personal, expected) << "column 1 " << flag;
    EXPECT_EQ(record.flag8, expected) << "column 8 " << flag;
  }
}

TEST(GetFields, Column5SplitsIntoSubjectAndBody) {
  struct Split {
    std::string text, subject, body;
  };
  // The subject is the text before the first marker. The body stays empty without a marker; with
  // one it is the whole text, subject included, with "\r\n" for each marker. The literal with b
  // after a marker is split in two because a hex escape takes in all the hex digits that follow
  // it.
  const std::vector<Split> splits = {
      {"plain, with a comma", "plain, with a comma", ""},
      {"first\xfesecond", "first", "first\r\nsecond"},
      {"\xfeleading", "", "\r\nleading"},
      {"trailing\xfe", "trailing", "trailing\r\n"},
      {"a\xfe\xfe"
       "b",
       "a", "a\r\n\r\nb"},
      {"\xfe", "", "\r\n"},
  };
  for (const Split& split : splits) {
    std::string line = line_of('1', {"", "", "", split.text, "", ""}, '1');
    fieldtyp record;
    GetFields(line, record);
    EXPECT_EQ(record.subject, split.subject) << split.text;
    EXPECT_EQ(record.bodytext, split.body) << split.text;
  }
}

TEST(GetFields, LongColumn5KeepsEveryMarker) {
  std::string text;
  std::string body;
  // Each round adds 99 letters and a marker, so the text reaches 100,000 characters and the
  // expected body, with two characters for each marker, 101,000.
  for (int i = 0; i < 1000; ++i) {
    text += std::string(99, 'a') + kLineBreakMarker;
    body += std::string(99, 'a') + "\r\n";
  }
  // Keeps the test meaningful: a shorter loop would no longer take the column past 65,536
  // characters.
  ASSERT_GT(text.size(), 65536u);
  std::string line = line_of('1', {"", "", "", text, "", ""}, '1');
  fieldtyp record;
  GetFields(line, record);
  EXPECT_EQ(record.subject, std::string(99, 'a'));
  EXPECT_EQ(record.bodytext, body);
}

TEST(FixDateTime, PiecesComeFromFixedPositions) {
  // The year is read from positions 0-3, the month from 5-6, the day from 8-9, the hour from 11-12
  // and the minute from 14-15, whatever stands between them. In "2001-6-4 9:05" that picks "6-", "
  // 9" and "05" and finds no minute, giving "6-/ 9/2001 05:". A piece past the end is empty or cut
  // short.
  const std::vector<std::pair<std::string, std::string>> examples = {
      {"2001-06-04 14:00", "06/04/2001 14:00"},
      {"1999/12/31 23:45:10", "12/31/1999 23:45"},
      {"2001-06-04", "06/04/2001 :"},
      {"", "// :"},
      {"2001-6-4 9:05", "6-/ 9/2001 05:"},
      {"2001-06-04 14:0", "06/04/2001 14:0"},
      {"20", "//20 :"},
      {"2001x06x04x14x00", "06/04/2001 14:00"},
  };
  for (const auto& [input, output] : examples) {
    std::string text = input;
    fixdatetime(text);
    EXPECT_EQ(text, output) << input;
  }
}

// The worked example: a header line, then one appointment whose text has two lines.
TEST(WorkedExample, ExportBecomesOneRecord) {
  const std::string header =
      R"("personal","text2","startdate","enddate","text","text6","text7","flag8")";
  // The line break stands in an ordinary literal between the raw ones, where the escapes would
  // stay as typed. It falls inside the quotes of column 5, so folding must replace it.
  const std::string record_line =
      R"(1,"alpha","2001-06-04 14:00","2001-06-04 15:30","Budget review)"
      "\r\n"
      R"(Room 4, bring the slides","beta","gamma",0)";
  const std::string export_bytes = header + "\r\n" + record_line + "\r\n";

  // The folded text goes into a buffer as long as the input, which is then cut to the count
  // returned. The one break inside quotes shrinks from two bytes to one.
  std::string folded(export_bytes.size(), '\0');
  FoldState state;
  folded.resize(fold_line_breaks(export_bytes, folded.data(), state));
  std::string expected_folded = export_bytes;
  // Adding 6 steps over the word review to its "\r\n". The line ends outside quotes must come
  // through unchanged.
  expected_folded.replace(expected_folded.find("review\r\n") + 6, 2, 1, kLineBreakMarker);
  EXPECT_EQ(folded, expected_folded);
  EXPECT_FALSE(state.inside_quotes);

  MemoryByteSource source(folded);
  LineReader reader(source);
  EXPECT_EQ(reader.read_line(), header);
  ASSERT_FALSE(reader.eof());
  std::string line = reader.read_line();
  // The "\r\n" after the last record does not start another, empty line.
  EXPECT_TRUE(reader.eof());
  // The columns with their separators make 1 + 8 + 19 + 19 + 41 + 7 + 8 + 2 characters. The marker
  // counts as one and the line end is not part of the line.
  EXPECT_EQ(line.size(), 105u);

  fieldtyp record;
  GetFields(line, record);
  expect_record(record, {true, "alpha", "06/04/2001 14:00", "06/04/2001 15:30", "Budget review",
                         "Budget review\r\nRoom 4, bring the slides", "beta", "gamma", false});
}

// Lines of generated exports, and the same lines with bytes the parser acts on put in at
// random places, so that quotes go missing, columns shift and lines run out early.
std::vector<std::string> lines_to_parse() {
  std::vector<std::string> lines;
  const std::string folded = reference::fold_all(testdata::generate_export(21, 400));
  for (const auto& line : reference::split_lines(folded).lines) lines.push_back(line.text);
  std::mt19937 random(21);
  constexpr std::string_view kActive = "\"\"\xfe,0\0";
  // Taken before the loop, which appends to the same vector and would otherwise go on to damage
  // its own results. The line is copied for a like reason: push_back may move the elements.
  const std::size_t generated = lines.size();
  for (std::size_t i = 0; i < generated; ++i) {
    std::string line = lines[i];
    // One to four edits, ending early once the line is empty, since the next position is taken
    // modulo its size.
    for (int edits = 1 + static_cast<int>(random() % 4); edits > 0 && !line.empty(); --edits) {
      const std::size_t at = random() % line.size();
      switch (random() % 3) {
        case 0:
          line[at] = kActive[random() % kActive.size()];
          break;
        case 1:
          line.erase(at, 1 + random() % 3);
          break;
        default:
          line.resize(at);
          break;
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// The record reused from line to line, as the import does it, and the line as a view or
// consumed in place, give what the rules give step by step on a fresh record.
TEST(GetFieldsAgainstModel, EveryLineOfGeneratedAndDamagedExports) {
  // Kept outside the loop so that a value left over from the line before would show up as a
  // mismatch.
  fieldtyp reused;
  for (const std::string& original : lines_to_parse()) {
    std::string model_line = original;
    const fieldtyp expected = reference::get_fields(model_line);

    empty_record(reused);
    // The view form returns the rest of the line instead of cutting the string. It must equal what
    // the model left in model_line.
    EXPECT_EQ(GetFields(std::string_view(original), reused), model_line);
    expect_record(reused, expected);

    std::string consumed = original;
    fieldtyp fresh;
    GetFields(consumed, fresh);
    EXPECT_EQ(consumed, model_line);
    expect_record(fresh, expected);
    // Stops at the first line that differs, so one fault does not report hundreds of lines.
    if (HasFailure()) {
      ADD_FAILURE() << "line: " << original;
      return;
    }
  }
}

TEST(FixDateTimeAgainstModel, EveryShortText) {
  std::mt19937 random(4);
  constexpr std::string_view kBytes = "0123456789-: /x";
  for (int i = 0; i < 5000; ++i) {
    // Lengths run from 0 to 21. Below 16 the later pieces are cut or missing; above it the extra
    // characters must be ignored.
    std::string input(random() % 22, ' ');
    for (char& c : input) c = kBytes[random() % kBytes.size()];
    std::string expected = input;
    reference::fixdatetime(expected);
    std::string in_place = input;
    fixdatetime(in_place);
    // Starts with other text, so the two-argument form must replace what the target holds and not
    // add to it.
    std::string into = "old";
    fixdatetime(std::string_view(input), into);
    EXPECT_EQ(in_place, expected) << input;
    EXPECT_EQ(into, expected) << input;
  }
}

}  // namespace
}  // namespace conversion
