#include "export_preview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text_escape.h"

namespace preview {
namespace {

using namespace std::string_literals;

const std::string kRecord = R"(1,"a","2001-06-04 14:00","2001-06-04 15:30","s","t","u",0)";

struct ExpectedWarning {
  std::uint64_t line;
  std::string contains;
};

struct PreviewCase {
  const char* name;
  std::string export_bytes;
  std::vector<std::uint64_t> record_lines;
  std::vector<ExpectedWarning> warnings;
};

void PrintTo(const PreviewCase& c, std::ostream* out) { *out << c.name; }

const std::vector<PreviewCase>& preview_cases() {
  static const std::vector<PreviewCase> cases = {
      {"empty", "", {}, {}},
      {"header_only", "h\r\n", {}, {}},
      {"one_record", "h\r\n" + kRecord + "\r\n", {2}, {}},
      // Line numbers count the export's own lines: CR LF, lone CR and lone LF all end one.
      {"header_with_lone_lf", "h\nh\r\n" + kRecord + "\r\n", {3}, {}},
      {"lone_cr_line_ends", "h\r" + kRecord + "\r" + kRecord, {2, 3}, {}},
      {"text_over_three_lines",
       "h\r\n1,\"a\",\"2001-06-04 14:00\",\"2001-06-04 15:30\",\"x\r\ny\nz\",\"t\",\"u\",0\r\n" +
           kRecord + "\r\n",
       {2, 5},
       {}},
      // The record's first byte is the LF that makes line 2 an empty line.
      {"cr_lf_lf",
       "h\r\n\n" + kRecord + "\r\n",
       {2},
       {{2, "start date \",\""}, {2, "end date"}, {2, "column 8 is"}}},
      {"short_lines",
       "h\r\n\r\n12345678901234567890\r\n" + kRecord + "\r\n",
       {4},
       {{2, "line of 0 characters"}, {3, "line of 20 characters"}}},
      {"ctrl_z_last_byte", "h\r\n" + kRecord + "\r\n\x1a", {2}, {}},
      {"ctrl_z_with_bytes_after",
       "h\r\n" + kRecord +
           "\r\n\x1a"
           "ab\r\n" +
           kRecord,
       {2},
       {{3, "61 bytes after the Ctrl-Z"}}},
      {"odd_quote_joins_lines",
       "h\r\n" + kRecord + "\"\r\n" + kRecord + "\r\n",
       {2},
       {{2, "25 quote characters"}, {3, "ends inside a quoted text"}}},
      {"bad_dates",
       "h\r\n1,\"a\",\"2001-06-04T14:00\",\"\",\"s\",\"t\",\"u\",0\r\n",
       {2},
       {{2, "start date \"2001-06-04T14:00\""}, {2, "end date \"\""}}},
      {"column_8_not_a_flag", "h\r\n" + kRecord + "1\r\n", {2}, {{2, "column 8 is \"01\""}}},
  };
  return cases;
}

class PreviewTable : public testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewTable, RecordLinesAndWarnings) {
  const PreviewCase& c = GetParam();
  const Preview result = preview_export(c.export_bytes);
  std::vector<std::uint64_t> lines;
  for (const auto& record : result.records) lines.push_back(record.line);
  EXPECT_EQ(lines, c.record_lines);
  ASSERT_EQ(result.warnings.size(), c.warnings.size());
  for (std::size_t i = 0; i < c.warnings.size(); ++i) {
    EXPECT_EQ(result.warnings[i].line, c.warnings[i].line) << result.warnings[i].text;
    EXPECT_NE(result.warnings[i].text.find(c.warnings[i].contains), std::string::npos)
        << result.warnings[i].text;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewTable, testing::ValuesIn(preview_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(TextEscape, ConsoleAndJsonForms) {
  const std::string all = "a\"\\\r\n\t\x01\x7f\xfe\0z"s;
  EXPECT_EQ(console_quoted(all), R"("a\"\\\r\n\t\x01\x7F\xFE\x00z")");
  EXPECT_EQ(json_string(all), R"("a\"\\\r\n\t\u0001\u007F\u00FE\u0000z")");
}

}  // namespace
}  // namespace preview
