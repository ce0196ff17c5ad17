/*
 * Reads byte strings through LineReader and compares the lines with two expectations: a
 * hand-written table and the model reference::split_lines, which is itself held against that table
 * first. The table inputs go through many block sizes, short reads, views, a reused string and a
 * buffer read in place, and have to give the same lines by every route. Further tests pin down
 * what eof(), a Ctrl-Z and a failing source leave behind. Dense pseudo-random bytes and generated
 * exports then run through expect_model_lines, which also compares the offset at which each line
 * starts.
 */
#include "line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "export_generator.h"
#include "format_reference.h"

namespace conversion {
namespace {

using namespace std::string_literals;
using reference::ScriptedSource;

// The import's way of reading: the end-of-file test before every line.
std::vector<std::string> read_to_end(LineReader& reader) {
  // Empty data gives no lines here, though a bare read_line() on it returns one empty string. Only
  // the eof() test tells an empty line from the end of the data.
  std::vector<std::string> lines;
  while (!reader.eof()) lines.push_back(reader.read_line());
  return lines;
}

struct LineCase {
  const char* name;
  std::string data;
  // What read_to_end returns: the line ends are taken off, but an LF that ends no line stays in
  // the text.
  std::vector<std::string> lines;
  bool stops_at_ctrl_z;
};

// CR ends a line and takes one directly following LF with it; any other LF is an ordinary byte. In
// "a\r\n\nb\r\n" the CR and first LF end "a", and the second LF opens the next line, "\nb". A line
// end closing the data starts no further line, so "\r\n" is one empty line.
const std::vector<LineCase>& line_cases() {
  // Where a hex digit follows \x1a the literal is split, because a hex escape swallows every hex
  // digit after it. The s suffix keeps the NUL in the marker case, where a plain char pointer
  // would end the string.
  static const std::vector<LineCase> cases = {
      {"crlf", "a\r\nb\r\n", {"a", "b"}, false},
      {"lone_cr", "a\rb\r", {"a", "b"}, false},
      {"lone_lf_stays_in_line", "a\nb\r\n", {"a\nb"}, false},
      {"lf_only_file_is_one_line", "h\n1\n2\n", {"h\n1\n2\n"}, false},
      {"cr_cr_gives_empty_line", "a\r\rb", {"a", "", "b"}, false},
      {"cr_lf_lf_next_line_begins_with_lf", "a\r\n\nb\r\n", {"a", "\nb"}, false},
      {"last_line_without_end", "a\r\nlast", {"a", "last"}, false},
      {"empty_data", "", {}, false},
      {"only_line_end", "\r\n", {""}, false},
      {"ctrl_z_mid_line",
       "ab\x1a"
       "cd\r\nef\r\n",
       {"ab"},
       true},
      {"ctrl_z_after_crlf",
       "a\r\n\x1a"
       "b\r\n",
       {"a"},
       true},
      {"ctrl_z_first", "\x1a\r\n", {}, true},
      {"ctrl_z_after_cr_not_lf", "a\r\x1a\n", {"a"}, true},
      {"marker_nul_and_lf_are_line_bytes", "\xfe\0\n\r\n"s, {"\xfe\0\n"s}, false},
      {"long_line", std::string(5000, 'x') + "\r\ny", {std::string(5000, 'x'), "y"}, false},
  };
  return cases;
}

// GoogleTest finds this through the argument's namespace and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LineTable : public testing::TestWithParam<LineCase> {};

// The later model tests are worth only as much as split_lines, so it has to pass the same table as
// the reader.
TEST_P(LineTable, ReferenceSplitterMatchesTable) {
  const LineCase& c = GetParam();
  const reference::Lines split = reference::split_lines(c.data);
  std::vector<std::string> texts;
  for (const auto& line : split.lines) texts.push_back(line.text);
  EXPECT_EQ(texts, c.lines);
  EXPECT_EQ(split.stopped_at_ctrl_z, c.stops_at_ctrl_z);
}

// Every block size, so that each CR, LF and Ctrl-Z falls on a block edge somewhere.
TEST_P(LineTable, EveryBlockSizeGivesTheLines) {
  const LineCase& c = GetParam();
  std::vector<std::size_t> sizes;
  // Six bytes of data get sizes 1 to 7, the last with a byte to spare. The 5003 bytes of long_line
  // stop at 40 and get 5004 from the line after the loop.
  for (std::size_t size = 1; size <= std::min<std::size_t>(c.data.size() + 1, 40); ++size) {
    sizes.push_back(size);
  }
  sizes.push_back(c.data.size() + 1);
  sizes.push_back(LineReader::kDefaultBlockSize);
  for (const std::size_t size : sizes) {
    MemoryByteSource source(c.data);
    LineReader reader(source, size);
    EXPECT_EQ(read_to_end(reader), c.lines) << "block size " << size;
    EXPECT_EQ(reader.stopped_at_ctrl_z(), c.stops_at_ctrl_z) << "block size " << size;
    // Zero means that reading ended without a failed read.
    EXPECT_EQ(reader.take_error(), 0u);
  }
}

// A file may hand out fewer bytes than asked for; each read is taken as it comes.
TEST_P(LineTable, ShortReadsGiveTheLines) {
  const LineCase& c = GetParam();
  // Every size in the script is below the block size of 16, so a short read must not be taken for
  // the end of the data.
  ScriptedSource source(c.data, {1, 3, 2, 7});
  LineReader reader(source, 16);
  EXPECT_EQ(read_to_end(reader), c.lines);
}

TEST_P(LineTable, LineStartsAreCounted) {
  const LineCase& c = GetParam();
  const reference::Lines split = reference::split_lines(c.data);
  MemoryByteSource source(c.data);
  LineReader reader(source, 3);
  for (const auto& line : split.lines) {
    ASSERT_FALSE(reader.eof());
    // Checked after eof(), so looking ahead must not move the count. An LF belongs to the line its
    // CR ended: in "a\r\nb\r\n" the starts are 0 and 3.
    EXPECT_EQ(reader.bytes_consumed(), line.start);
    reader.read_line();
  }
}

// The view, the reused string and the buffer read in place give the same lines, each line
// checked before the next read replaces the view.
TEST_P(LineTable, ViewsAndReusedStringsGiveTheLines) {
  const LineCase& c = GetParam();
  for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{5}, c.data.size()}) {
    MemoryByteSource source(c.data);
    LineReader by_view(source, size);
    LineReader in_place(std::string_view{c.data});
    // Old text in the string shows whether read_line replaces the contents or appends to them.
    std::string reused = "left over from before";
    for (const std::string& expected : c.lines) {
      ASSERT_FALSE(by_view.eof());
      ASSERT_FALSE(in_place.eof());
      EXPECT_EQ(by_view.read_line_view(), expected) << "block size " << size;
      in_place.read_line(reused);
      EXPECT_EQ(reused, expected);
    }
    EXPECT_TRUE(by_view.eof());
    EXPECT_TRUE(in_place.eof());
    EXPECT_EQ(by_view.read_line_view(), "");
    EXPECT_EQ(in_place.stopped_at_ctrl_z(), c.stops_at_ctrl_z);
    // Both ways of reading have to stop at the same offset, also when a Ctrl-Z ends the data
    // early.
    EXPECT_EQ(in_place.bytes_consumed(), by_view.bytes_consumed());
  }
}

// The case names become parts of test names, so they must be unique and hold only ASCII letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LineTable, testing::ValuesIn(line_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LineReader, EmptyDataGivesOneEmptyLineAndEnd) {
  MemoryByteSource source("");
  LineReader reader(source);
  EXPECT_EQ(reader.read_line(), "");
  EXPECT_TRUE(reader.eof());
}

// With one-byte blocks, eof() after "a" has to get past the LF and find "b" in a later block, yet
// leave "b" for the next read.
TEST(LineReader, EofConsumesNothing) {
  MemoryByteSource source("a\r\nb");
  LineReader reader(source, 1);
  EXPECT_FALSE(reader.eof());
  EXPECT_FALSE(reader.eof());
  EXPECT_EQ(reader.read_line(), "a");
  EXPECT_FALSE(reader.eof());
  EXPECT_EQ(reader.read_line(), "b");
  EXPECT_TRUE(reader.eof());
  EXPECT_TRUE(reader.eof());
}

TEST(LineReader, CtrlZIsNeverConsumed) {
  const std::string data =
      "a\r\n\x1a"
      "b\r\n";
  ScriptedSource source(data);
  LineReader reader(source, 2);
  EXPECT_EQ(reader.read_line(), "a");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(reader.eof());
    EXPECT_EQ(reader.read_line(), "");
  }
  EXPECT_TRUE(reader.stopped_at_ctrl_z());
  // The three bytes are "a", CR and LF; the Ctrl-Z at offset 3 is not counted.
  EXPECT_EQ(reader.bytes_consumed(), 3u);
  const std::size_t reads = source.reads();
  reader.read_line();
  EXPECT_EQ(source.reads(), reads) << "nothing after the Ctrl-Z is read";
}

TEST(LineReader, CrAtBlockEndWithLfInNextBlock) {
  // The LF that opens the second block still belongs to the CR before it; otherwise the second
  // line would be "\ncd".
  MemoryByteSource source("ab\r\ncd\r\n");
  LineReader reader(source, 3);  // blocks "ab\r", "\ncd", "\r\n"
  EXPECT_EQ(reader.read_line(), "ab");
  EXPECT_EQ(reader.read_line(), "cd");
  EXPECT_TRUE(reader.eof());
}

struct FailureCase {
  const char* name;
  std::string data;
  // Offset of the first byte that is not delivered: with 7, "abc\r\ndef\r\n" breaks off after
  // "de".
  std::size_t fail_at;
  std::vector<std::string> lines;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ReadFailure : public testing::TestWithParam<FailureCase> {};

// A failed read ends the line in progress as the end of the data would, is reported once,
// and is never retried.
TEST_P(ReadFailure, EndsReadingForGood) {
  const FailureCase& c = GetParam();
  for (std::size_t block = 1; block <= 4; ++block) {
    ScriptedSource source(c.data, {}, c.fail_at);
    LineReader reader(source, block);
    // Read without asking eof() first, so the case that fails at once yields one empty line
    // instead of none.
    std::vector<std::string> lines{reader.read_line()};
    const std::vector<std::string> rest = read_to_end(reader);
    lines.insert(lines.end(), rest.begin(), rest.end());
    EXPECT_EQ(lines, c.lines) << "block size " << block;
    EXPECT_TRUE(reader.eof());
    EXPECT_EQ(reader.read_line(), "");
    // The error waits through the eof() and read calls above; take_error() hands it over and
    // clears it.
    EXPECT_EQ(reader.take_error(), ScriptedSource::kReadError);
    EXPECT_EQ(reader.take_error(), 0u);
    EXPECT_FALSE(reader.stopped_at_ctrl_z());
    // Counted after the error was taken, so clearing it must not start the reading again.
    const std::size_t reads = source.reads();
    reader.eof();
    reader.read_line();
    EXPECT_EQ(source.reads(), reads) << "a failed read is not retried";
  }
}

// In after_cr the source fails where an LF might follow the CR: "abc" is still a whole line, and
// no empty one comes after it.
INSTANTIATE_TEST_SUITE_P(Cases, ReadFailure,
                         testing::Values(FailureCase{"first_read", "abc\r\n", 0, {""}},
                                         FailureCase{
                                             "mid_line", "abc\r\ndef\r\n", 7, {"abc", "de"}},
                                         FailureCase{"after_cr", "abc\rdef", 4, {"abc"}},
                                         FailureCase{"after_crlf", "abc\r\ndef", 5, {"abc"}}),
                         [](const auto& test) { return std::string(test.param.name); });

// Reads `data` line by line through views and checks every line and its start against the
// byte-by-byte model.
void expect_model_lines(LineReader& reader, std::string_view data, const std::string& what) {
  const reference::Lines expected = reference::split_lines(data);
  for (const auto& line : expected.lines) {
    // ASSERT leaves only this helper, so a mismatch ends the comparison of this input and the
    // caller goes on with its next one.
    ASSERT_FALSE(reader.eof()) << what;
    ASSERT_EQ(reader.bytes_consumed(), line.start) << what;
    ASSERT_EQ(reader.read_line_view(), line.text) << what << " line at " << line.start;
  }
  EXPECT_TRUE(reader.eof()) << what;
  EXPECT_EQ(reader.stopped_at_ctrl_z(), expected.stopped_at_ctrl_z) << what;
}

// Bytes the reader acts on, close together, so that each falls on every block edge: CR, LF,
// CR LF, markers and a Ctrl-Z near the end.
std::string dense_line_bytes(unsigned seed, std::size_t size) {
  // The sequence of mt19937 is fixed by the standard, so a seed gives the same bytes on every run.
  std::mt19937 random(seed);
  constexpr std::string_view kAlphabet = "\r\n\r\nab\xfe\"";
  std::string data(size, ' ');
  for (char& c : data) c = kAlphabet[random() % kAlphabet.size()];
  // Lands in the last eight bytes, for size 700 at offsets 692 to 699, so size must be at least 8.
  data[size - 1 - random() % 8] = kCtrlZ;
  return data;
}

TEST(LineReaderAgainstModel, EveryBlockSizeFrom1To130) {
  const std::string dense = dense_line_bytes(3, 700);
  const std::string data = reference::fold_all(testdata::generate_export(11, 40));
  // Even blocks of 130 cut the 700 dense bytes into six, so each run over them crosses block
  // edges.
  for (std::size_t size = 1; size <= 130; ++size) {
    for (const std::string* bytes : {&dense, &data}) {
      MemoryByteSource source(*bytes);
      LineReader reader(source, size);
      expect_model_lines(reader, *bytes, "block size " + std::to_string(size));
    }
  }
}

TEST(LineReaderAgainstModel, ShortReadsAndBufferInPlace) {
  const std::string data = reference::fold_all(testdata::generate_export(12, 300));
  ScriptedSource source(data, {4096, 17, 1, 65536, 333});
  LineReader from_source(source);
  expect_model_lines(from_source, data, "short reads");
  // The braces matter: with round brackets around the argument this would declare a function with
  // a parameter called data.
  LineReader in_place{std::string_view(data)};
  expect_model_lines(in_place, data, "in place");
  const std::string dense = dense_line_bytes(5, 40000);
  LineReader dense_in_place{std::string_view(dense)};
  expect_model_lines(dense_in_place, dense, "dense in place");
}

// A line longer than many blocks is read whole, and the reader's block stays its size.
TEST(LineReaderAgainstModel, LineOfManyBlocks) {
  // The long line starts at offset 3 and reaches into the 74th block of 4096 bytes. After it come
  // an empty line at 300005 and "y" at 300006, which the Ctrl-Z ends.
  const std::string data = "h\r\n" + std::string(300000, 'x') + "\r\n\ry\x1a";
  MemoryByteSource source(data);
  LineReader reader(source, 4096);
  expect_model_lines(reader, data, "long line");
}

}  // namespace
}  // namespace conversion
