#include "intermediate_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace conversion {
namespace {

struct PathCase {
  std::string name;
  std::string folder;
  std::string path;
};

void expect_rows(const std::vector<PathCase>& rows, const PathSyntax& syntax) {
  for (const PathCase& row : rows) {
    EXPECT_EQ(folder_of(row.name, syntax), row.folder) << row.name;
    EXPECT_EQ(intermediate_path(row.name, syntax), row.path) << row.name;
  }
}

TEST(IntermediatePath, WindowsNames) {
  expect_rows(
      {
          {R"(C:\Data\export.txt)", R"(C:\Data)", R"(C:\Data\svcnvt.cvt)"},
          {R"(C:\export.txt)", R"(C:\)", R"(C:\\svcnvt.cvt)"},
          {R"(\\Server\Share\export.txt)", R"(\\Server\Share)", R"(\\Server\Share\svcnvt.cvt)"},
          {R"(Data\export.txt)", R"(Data)", R"(Data\svcnvt.cvt)"},
          {R"(export.txt)", "", R"(\svcnvt.cvt)"},
          {R"(C:export.txt)", R"(C:)", R"(C:\svcnvt.cvt)"},
          {R"(\export.txt)", R"(\)", R"(\\svcnvt.cvt)"},
          // Beyond the usual names: an empty name, a folder name, a doubled backslash.
          {"", "", R"(\svcnvt.cvt)"},
          {R"(C:\Data\)", R"(C:\Data)", R"(C:\Data\svcnvt.cvt)"},
          {R"(C:\Data\\e.txt)", R"(C:\Data\\)", R"(C:\Data\\\svcnvt.cvt)"},
          {R"(C:\a:b)", R"(C:\a:)", R"(C:\a:\svcnvt.cvt)"},
          {"C:/Data/e.txt", "C:", R"(C:\svcnvt.cvt)"},
      },
      PathSyntax{});
}

TEST(IntermediatePath, PosixNamesMirrorTheWindowsRule) {
  expect_rows(
      {
          {"/tmp/x/e.txt", "/tmp/x", "/tmp/x/svcnvt.cvt"},
          {"/e.txt", "/", "//svcnvt.cvt"},
          {"e.txt", "", "/svcnvt.cvt"},
          {"x/e.txt", "x", "x/svcnvt.cvt"},
          {"//e.txt", "//", "///svcnvt.cvt"},
          {"C:e.txt", "", "/svcnvt.cvt"},
          {R"(a\b.txt)", "", "/svcnvt.cvt"},
      },
      PathSyntax{.windows = false});
}

// Shift-JIS: 0x95 0x5C is one character whose trail byte has the value of a backslash.
bool is_shift_jis_lead_byte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
}

TEST(IntermediatePath, TrailByteIsNeverASeparator) {
  expect_rows(
      {
          {"C:\\\x95\x5c\\e.txt", "C:\\\x95\x5c", "C:\\\x95\x5c\\svcnvt.cvt"},
          {"\x95\x5c"
           "e.txt",
           "", "\\svcnvt.cvt"},
          {"C:\\d\x95\x5c", "C:\\", "C:\\\\svcnvt.cvt"},
          // A lead byte as the last byte has no trail byte to take along.
          {"C:\\d\\\x95", "C:\\d", "C:\\d\\svcnvt.cvt"},
          // A backslash right after a lead byte is its trail byte.
          {"C:\\d\\\x95\\", "C:\\d", "C:\\d\\svcnvt.cvt"},
      },
      PathSyntax{.windows = true, .is_lead_byte = is_shift_jis_lead_byte});
}

TEST(IntermediatePath, WithoutCodePageTheTrailByteCounts) {
  expect_rows(
      {
          {"C:\\\x95\x5c\\e.txt", "C:\\\x95\x5c\\", "C:\\\x95\x5c\\\\svcnvt.cvt"},
          {"\x95\x5c"
           "e.txt",
           "\x95", "\x95\\svcnvt.cvt"},
      },
      PathSyntax{});
}

}  // namespace
}  // namespace conversion
