/*
 * Checks that generated exports repeat for a seed and that they pass through the folding and
 * parsing they are meant to exercise. One export is folded, split into lines and cut into fields,
 * while counts over the lines and the raw bytes make sure that the awkward cases really occur.
 */
#include "export_generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_source.h"
#include "fields.h"
#include "fold.h"
#include "line_reader.h"

namespace {

TEST(ExportGenerator, SameSeedSameBytesOtherSeedOtherBytes) {
  EXPECT_EQ(testdata::generate_export(7, 300), testdata::generate_export(7, 300));
  EXPECT_NE(testdata::generate_export(7, 300), testdata::generate_export(8, 300));
}

// The benchmarks and tests rely on it: after the pre-pass every appointment stands on one
// line, and every appointment parses to dates of the export's form.
TEST(ExportGenerator, FoldsToOneLinePerAppointment) {
  constexpr std::size_t kAppointments = 2000;
  const std::string data = testdata::generate_export(42, kAppointments);
  // Folding gets a buffer as long as the input; the count it returns then trims the string to the
  // bytes kept.
  std::string folded(data.size(), '\0');
  conversion::FoldState state;
  folded.resize(conversion::fold_line_breaks(data, folded.data(), state));
  EXPECT_FALSE(state.inside_quotes);

  conversion::MemoryByteSource source(folded);
  conversion::LineReader reader(source);
  std::vector<std::string> lines;
  while (!reader.eof()) lines.push_back(reader.read_line());
  ASSERT_EQ(lines.size(), kAppointments + 1);

  std::size_t multi_line = 0, latin1 = 0, lone_breaks = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    latin1 += lines[i].find_first_of("\xe9\xfc\xdf\xc5\xe0") != std::string::npos;
    conversion::fieldtyp record;
    GetFields(lines[i], record);
    // Fatal, because the next check indexes into the date. In YYYY-MM-DD HH:MM index 2 is a digit,
    // so a slash there shows that GetFields has rearranged the date.
    ASSERT_EQ(record.startdate.size(), 16u) << "line " << i;
    EXPECT_EQ(record.startdate[2], '/') << "line " << i;
    multi_line += !record.bodytext.empty();
  }
  // Looks at the raw export, since folding changes line breaks. The bounds keep i - 1 and i + 1
  // inside the data.
  for (std::size_t i = 1; i + 1 < data.size(); ++i) {
    lone_breaks +=
        (data[i] == '\r' && data[i + 1] != '\n') || (data[i] == '\n' && data[i - 1] != '\r');
  }
  EXPECT_GT(multi_line, kAppointments / 10);
  EXPECT_GT(latin1, kAppointments / 10);
  EXPECT_GT(lone_breaks, 0u);
}

}  // namespace
