/*
 * Feeds argument lists to parse_command_line and compares what comes back: either filled options
 * or an error text. Each test walks a table and parses every row afresh, so no row depends on the
 * one before. Accepted rows are compared field by field, refused ones by the whole message, so
 * rewording an error in the parser means changing it here too. The trace in each loop prints the
 * arguments of the row that failed.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cli {
namespace {

TEST(CommandLine, ReadsTheOptionsAndTheExportFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::string file;
    std::uint64_t skip;
    bool quiet;
    // The defaults let a row end after quiet. Such a row still checks that an option which was not
    // given leaves its field empty or false.
    std::string ledger = {};
    bool again = false;
    std::string report = {};
  };
  // Values come both as "--skip 12" and as "--skip=7", before or after the file name. A repeated
  // option takes its last value: 0, then 18446744073709551615, the largest a 64-bit count can
  // hold. After "--" a name may begin with dashes, and a lone "-" is a name too.
  const std::vector<Case> cases = {
      {{"export.txt"}, "export.txt", 0, false},
      {{"--skip", "12", "export.txt"}, "export.txt", 12, false},
      {{"export.txt", "--skip=7", "--quiet"}, "export.txt", 7, true},
      {{"-q", "C:\\Agendra\\export file.txt"}, "C:\\Agendra\\export file.txt", 0, true},
      {{"--skip", "0", "--skip", "18446744073709551615", "e.txt"},
       "e.txt",
       18446744073709551615u,
       false},
      {{"--", "--odd name.txt"}, "--odd name.txt", 0, false},
      {{"-"}, "-", 0, false},
      {{""}, "", 0, false},  // an empty name: the run says it cannot open it
      {{"--progress", "p.txt", "e.txt"}, "e.txt", 0, false, "p.txt"},
      {{"e.txt", "--progress=C:\\Users\\a b\\p.txt", "--skip", "3"},
       "e.txt",
       3,
       false,
       "C:\\Users\\a b\\p.txt"},
      {{"--progress", "--quiet", "e.txt"}, "e.txt", 0, false, "--quiet"},  // a name, as given
      {{"--ledger", "l.ledger", "--again", "e.txt"}, "e.txt", 0, false, "l.ledger", true},
      {{"--ledger=C:\\l", "e.txt"}, "e.txt", 0, false, "C:\\l"},
      {{"--again", "e.txt"}, "e.txt", 0, false, "", true},
      {{"--report", "\\\\server\\reports", "e.txt"}, "e.txt", 0, false, "", false,
       "\\\\server\\reports"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ParsedCommandLine parsed = parse_command_line(c.arguments);
    // An ASSERT, because the lines below dereference the optional. A refused row therefore ends
    // the test, and the rows after it do not run.
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    EXPECT_EQ(parsed.options->export_file, c.file);
    EXPECT_EQ(parsed.options->skip, c.skip);
    EXPECT_EQ(parsed.options->quiet, c.quiet);
    EXPECT_EQ(parsed.options->ledger_file, c.ledger);
    EXPECT_EQ(parsed.options->again, c.again);
    EXPECT_EQ(parsed.options->report_folder, c.report);
    EXPECT_FALSE(parsed.options->help);
    EXPECT_FALSE(parsed.options->version);
  }
}

// "--help" alone is accepted, while "--quiet" alone is refused in the next test for want of an
// export file.
TEST(CommandLine, HelpAndVersionNeedNoExportFile) {
  struct Case {
    std::vector<std::string> arguments;
    bool help;
    bool version;
  };
  const std::vector<Case> cases = {
      {{"--help"}, true, false},    {{"-h"}, true, false},
      {{"-?"}, true, false},        {{"export.txt", "--help"}, true, false},
      {{"--version"}, false, true}, {{"export.txt", "--version"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ParsedCommandLine parsed = parse_command_line(c.arguments);
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    // Both flags are compared in each row, so asking for one must not set the other.
    EXPECT_EQ(parsed.options->help, c.help);
    EXPECT_EQ(parsed.options->version, c.version);
  }
}

TEST(CommandLine, AWrongCommandLineSaysWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // 18446744073709551616 is one more than 64 bits hold and must be refused, not wrapped to 0.
  // "--skip=" has an empty value, which the message quotes, while a final "--skip" has none and
  // gets the shorter text. "--progress=" is treated like a missing name. "--again" takes no value,
  // so "--again=yes" is unknown as a whole.
  const std::vector<Case> cases = {
      {{}, "no export file given"},
      {{"--quiet"}, "no export file given"},
      {{"a.txt", "b.txt"}, "more than one export file given"},
      {{"--skip"}, "--skip needs a number"},
      {{"a.txt", "--skip"}, "--skip needs a number"},
      {{"--skip", "-3", "a.txt"}, "--skip needs a number of appointments, not \"-3\""},
      {{"--skip", "12x", "a.txt"}, "--skip needs a number of appointments, not \"12x\""},
      {{"--skip=", "a.txt"}, "--skip needs a number of appointments, not \"\""},
      {{"--skip", "18446744073709551616", "a.txt"},
       "--skip needs a number of appointments, not \"18446744073709551616\""},
      {{"--verbose", "a.txt"}, "unknown option --verbose"},
      {{"a.txt", "--progress"}, "--progress needs a file name"},
      {{"--progress=", "a.txt"}, "--progress needs a file name"},
      {{"a.txt", "--ledger"}, "--ledger needs a file name"},
      {{"--report=", "a.txt"}, "--report needs a folder"},
      {{"--again=yes", "a.txt"}, "unknown option --again=yes"},
      {{"--no-ledger", "--ledger", "l", "a.txt"}, "--no-ledger and --ledger exclude each other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ParsedCommandLine parsed = parse_command_line(c.arguments);
    // An EXPECT is enough here: the error can be read without options, so the remaining rows still
    // run.
    EXPECT_FALSE(parsed.options.has_value());
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(CommandLine, EncodingSaysHowAnUnmarkedExportIsRead) {
  using conversion::UnmarkedExport;
  struct Case {
    std::vector<std::string> arguments;
    std::optional<UnmarkedExport> unmarked;  // nothing: a wrong command line
    std::string error;
  };
  // Without the option the result is ansi_with_warning, which differs from asking for ansi
  // outright. The last of two encodings counts, and the names are case-sensitive: "UTF-8" is
  // refused.
  const std::vector<Case> cases = {
      {{"e.txt"}, UnmarkedExport::ansi_with_warning, ""},
      {{"--encoding", "utf-8", "e.txt"}, UnmarkedExport::utf8, ""},
      {{"e.txt", "--encoding=ansi"}, UnmarkedExport::ansi, ""},
      {{"--encoding=ansi", "--encoding", "utf-8", "e.txt"}, UnmarkedExport::utf8, ""},
      {{"--encoding", "UTF-8", "e.txt"},
       std::nullopt,
       "--encoding needs utf-8 or ansi, not \"UTF-8\""},
      {{"--encoding=utf-16", "e.txt"},
       std::nullopt,
       "--encoding needs utf-8 or ansi, not \"utf-16\""},
      {{"e.txt", "--encoding"}, std::nullopt, "--encoding needs utf-8 or ansi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ParsedCommandLine parsed = parse_command_line(c.arguments);
    // Past this line both optionals are filled or both are empty, so testing one of them allows
    // dereferencing both.
    ASSERT_EQ(parsed.options.has_value(), c.unmarked.has_value()) << parsed.error;
    if (c.unmarked) {
      EXPECT_EQ(parsed.options->unmarked, *c.unmarked);
      EXPECT_EQ(parsed.options->export_file, "e.txt");
    } else {
      EXPECT_EQ(parsed.error, c.error);
    }
  }
}

}  // namespace
}  // namespace cli
