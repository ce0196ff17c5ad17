/*
 * Runs preview_export over hand-written, generated and damaged exports and checks the records,
 * line numbers and warnings that reach the sink. The table spells out its expected results; the
 * larger exports are compared with whole_export::preview_export, both as collected records and as
 * the bytes that RecordWriter prints. Block sizes vary in the first two comparisons because the
 * result must not depend on where a read ends. The last test covers a source whose read fails.
 */
#include "export_preview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "export_generator.h"
#include "format_reference.h"
#include "preview_output.h"
#include "text_escape.h"
#include "whole_export_preview.h"

namespace preview {
namespace {

using namespace std::string_literals;

// A record that causes no warning: 57 bytes, exactly 12 quotes, both dates in form and a flag of
// 0. Cases below rely on these numbers, so a change here changes their expected texts.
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

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the whole structure.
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
       {{0, "1 line break inside quoted texts, starting on line 3, is an LF without a CR"}}},
      // The record's first byte is the LF that makes line 2 an empty line.
      {"cr_lf_lf",
       "h\r\n\n" + kRecord + "\r\n",
       {2},
       {{2, "start date \",\""},
        {2, "end date"},
        {2, "column 8 is"},
        {0, "The line after the first, starting with line 2, does not have the export's shape"}}},
      {"short_lines",
       "h\r\n\r\n12345678901234567890\r\n" + kRecord + "\r\n",
       {4},
       {{2, "line of 0 characters"},
        {3, "line of 20 characters"},
        {0, "1 of the 2 lines after the first, starting with line 3, does not have"}}},
      {"ctrl_z_last_byte", "h\r\n" + kRecord + "\r\n\x1a", {2}, {}},
      {"ctrl_z_with_bytes_after",
       "h\r\n" + kRecord +
           "\r\n\x1a"
           "ab\r\n" +
           kRecord,
       {2},
       {{0, "Line 3 holds a Ctrl-Z (an end-of-file mark), where reading stops: the 61 bytes "
            "after it are never read."}}},
      {"odd_quote_joins_lines",
       "h\r\n" + kRecord + "\"\r\n" + kRecord + "\r\n",
       {2},
       {{2, "25 quote characters"},
        {3, "ends inside a quoted text"},
        {0, "The line after the first, starting with line 2, does not have"}}},
      {"bad_dates",
       "h\r\n1,\"a\",\"2001-06-04T14:00\",\"\",\"s\",\"t\",\"u\",0\r\n",
       {2},
       {{2, "start date \"2001-06-04T14:00\""},
        {2, "end date \"\""},
        {0, "The line after the first, starting with line 2, has a start or end date not of the "
            "form YYYY-MM-DD HH:MM"}}},
      {"column_8_not_a_flag", "h\r\n" + kRecord + "1\r\n", {2}, {{2, "column 8 is \"01\""}}},
  };
  return cases;
}

class PreviewTable : public testing::TestWithParam<PreviewCase> {};

// Blocks of one byte and of a few put every line end, quote and Ctrl-Z on a block edge.
TEST_P(PreviewTable, RecordLinesAndWarnings) {
  const PreviewCase& c = GetParam();
  for (const std::size_t block_size : {std::size_t{1}, std::size_t{3}, std::size_t{64 * 1024}}) {
    const Preview result = preview_export(c.export_bytes, block_size);
    std::vector<std::uint64_t> lines;
    for (const auto& record : result.records) lines.push_back(record.line);
    EXPECT_EQ(lines, c.record_lines) << "block size " << block_size;
    // Fatal, because the loop below indexes both lists by the expected count.
    ASSERT_EQ(result.warnings.size(), c.warnings.size()) << "block size " << block_size;
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
      EXPECT_EQ(result.warnings[i].line, c.warnings[i].line) << result.warnings[i].text;
      EXPECT_NE(result.warnings[i].text.find(c.warnings[i].contains), std::string::npos)
          << result.warnings[i].text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewTable, testing::ValuesIn(preview_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(TextEscape, ConsoleAndJsonForms) {
  const std::string all = "a\"\\\r\n\t\x01\x7f\xfe\0z"s;
  EXPECT_EQ(console_quoted(all), R"("a\"\\\r\n\t\x01\x7F\xFE\x00z")");
  EXPECT_EQ(json_string(all), R"("a\"\\\r\n\t\u0001\u007F\u00FE\u0000z")");
}

// Exports that put everything the preview reports on in play: generated ones, and the same
// with quotes, line ends, markers, NULs and Ctrl-Z put in and bytes cut out at random.
std::vector<std::string> exports_to_preview() {
  // The fixed seed of mt19937, whose sequence the C++ standard prescribes, makes the same damage
  // in every run, so a failure can be repeated from its export number.
  std::vector<std::string> exports;
  std::mt19937 random(9);
  // The NUL is given with its length; as a plain C string it would be an empty view and insert
  // nothing.
  constexpr std::string_view kActive[] = {
      "\"", "\r", "\n", "\r\n", "\xfe", "\n\n", "\r\r", "\x1a", std::string_view("\0", 1)};
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    const std::string generated = testdata::generate_export(seed, 150);
    exports.push_back(generated);
    std::string damaged = generated;
    for (int edits = 0; edits < 30; ++edits) {
      // The modulo needs a text that is not empty: 30 edits cut at most 30 * 20 = 600 bytes, far
      // less than 150 records hold.
      const std::size_t at = random() % damaged.size();
      if (random() % 3 == 0) {
        damaged.erase(at, 1 + random() % 20);
      } else {
        const std::string_view bytes = kActive[random() % std::size(kActive)];
        // A Ctrl-Z ends the reading, so only few of them.
        if (bytes == "\x1a" && random() % 4 != 0) continue;
        damaged.insert(at, bytes);
      }
    }
    exports.push_back(damaged);
  }
  // Two extremes made by hand: a long run of lone LFs before a quote that is never closed, and a
  // line for count_quotes, whose inner loop covers at most 255 * 16 = 4080 bytes, so that 9001
  // quotes in a row need it more than twice.
  exports.push_back("h\r\n" + std::string(3000, '\n') + "0,\"x\r\n");
  // A line of more quotes than one count of sixteen lanes holds.
  exports.push_back("h\r\n1," + std::string(9001, '"') + "x" + std::string(40, '"') + ",0\r\n");
  return exports;
}

// A fatal check leaves only this helper, so the caller goes on with its other block sizes and
// exports. The counts are compared first because the loops index both previews; `what` names the
// export and block size in each message.
void expect_same_preview(const Preview& actual, const Preview& expected, const std::string& what) {
  ASSERT_EQ(actual.records.size(), expected.records.size()) << what;
  for (std::size_t i = 0; i < expected.records.size(); ++i) {
    const conversion::fieldtyp& a = actual.records[i].record;
    const conversion::fieldtyp& e = expected.records[i].record;
    ASSERT_EQ(actual.records[i].line, expected.records[i].line) << what << " record " << i;
    ASSERT_TRUE(a.personal == e.personal && a.text2 == e.text2 && a.startdate == e.startdate &&
                a.enddate == e.enddate && a.subject == e.subject && a.bodytext == e.bodytext &&
                a.text6 == e.text6 && a.text7 == e.text7 && a.flag8 == e.flag8)
        << what << " record " << i;
  }
  ASSERT_EQ(actual.warnings.size(), expected.warnings.size()) << what;
  for (std::size_t i = 0; i < expected.warnings.size(); ++i) {
    EXPECT_EQ(actual.warnings[i].line, expected.warnings[i].line) << what << " warning " << i;
    EXPECT_EQ(actual.warnings[i].text, expected.warnings[i].text) << what << " warning " << i;
  }
}

// The reference is worked out once for each export, as it takes no block size. Small blocks split
// CR LF pairs and the bytes read ahead for the mark; the largest takes many lines at once.
TEST(StreamingPreview, SameAsTheWholeExportPreviewForEveryBlockSize) {
  const std::vector<std::string> exports = exports_to_preview();
  for (std::size_t i = 0; i < exports.size(); ++i) {
    const Preview expected = whole_export::preview_export(exports[i]);
    for (const std::size_t block_size : {1, 2, 7, 64, 4096, 64 * 1024}) {
      expect_same_preview(
          preview_export(exports[i], block_size), expected,
          "export " + std::to_string(i) + ", block size " + std::to_string(block_size));
    }
  }
}

// Closing a file from std::tmpfile also deletes it, so the tests leave nothing behind.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using TempFile = std::unique_ptr<std::FILE, FileCloser>;

// The rewind is needed between writing and reading the same stream, and it starts the reading at
// the first byte. Appending by count keeps NULs.
std::string contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char block[4096];
  while (const std::size_t count = std::fread(block, 1, sizeof block, file))
    text.append(block, count);
  return text;
}

// What the program writes, through the writer that it uses, for an export in memory.
whole_export::Printed print_streaming(const std::string& export_bytes, bool json) {
  const TempFile out(std::tmpfile());
  const TempFile err(std::tmpfile());
  // A fatal assertion cannot be used in a function that returns a value, hence the check followed
  // by an early return.
  EXPECT_TRUE(out && err);
  if (!out || !err) return {};
  conversion::MemoryByteSource source(export_bytes);
  RecordWriter writer(out.get(), json);
  EXPECT_EQ(preview_export(source, writer).read_error, 0u);
  // finish is given the file for the warnings, so it has to run before either file is read back.
  EXPECT_TRUE(writer.finish(err.get()));
  return {contents(out.get()), contents(err.get())};
}

TEST(StreamingPreview, WritesTheSameBytesAsTheWholeExportPreview) {
  std::vector<std::string> exports = exports_to_preview();
  // Warnings enough to go to the temporary file, and a record count of one.
  exports.push_back("h\r\n" + std::string(20000, '\r'));
  exports.push_back(testdata::generate_export(5, 1));
  // Texts long enough to go out in pieces, with escapes across the pieces' edges.
  std::string long_text;
  while (long_text.size() < 300000) long_text += "caf\xe9 \\ \r\nb\tx\x01 1234567";
  // The long text fills two columns of one record, as its line breaks lie inside quotes. The empty
  // end date adds a warning to the output.
  exports.push_back("h\r\n1,\"" + long_text + "\",\"2001-06-04 14:00\",\"\",\"" + long_text +
                    "\",\"t\",\"u\",0\r\n" + testdata::generate_export(5, 3).substr(73));
  for (std::size_t i = 0; i < exports.size(); ++i) {
    const Preview whole = whole_export::preview_export(exports[i]);
    for (const bool json : {false, true}) {
      const whole_export::Printed expected = whole_export::print_preview(whole, json);
      const whole_export::Printed actual = print_streaming(exports[i], json);
      // Compared through EXPECT_TRUE so that a mismatch prints the export's number and form rather
      // than hundreds of kilobytes of text.
      EXPECT_TRUE(actual.out == expected.out) << "export " << i << (json ? " json" : " table");
      EXPECT_TRUE(actual.err == expected.err) << "export " << i << (json ? " json" : " table");
    }
  }
}

// A failed read ends the preview; the program then says that the file cannot be read.
TEST(StreamingPreview, ReadFailureIsReported) {
  const std::string data = testdata::generate_export(6, 50);
  conversion::reference::ScriptedSource source(data, {}, data.size() / 2);
  // The overrides may be private: preview_export calls them through PreviewSink, where they are
  // public.
  class Discard : public PreviewSink {
    void record(const PreviewRecord&) override {}
    void warning(const PreviewWarning&) override {}
  } discard;
  // After a failed read preview_export returns before its end-of-file warnings and findings, and
  // the error comes back in PreviewEnd rather than through the sink.
  EXPECT_EQ(preview_export(source, discard, 4096).read_error,
            conversion::reference::ScriptedSource::kReadError);
}

}  // namespace
}  // namespace preview
