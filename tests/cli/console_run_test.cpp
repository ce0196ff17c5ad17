// The console run with the conversion's own files, against a fake server: exit codes, texts,
// --skip, the stop, and what a console, a log and --quiet get to see.
#include "console_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console_rig.h"
#include "export_encoding.h"
#include "ole_error.h"

namespace cli {
namespace {

class ConsoleRunTest : public testing::Test, public Rig {};

TEST_F(ConsoleRunTest, AWholeRunEndsWithTheSummary) {
  EXPECT_EQ(run(numbered_export(2) + "\r\n"), kAllPosted);
  EXPECT_EQ(subjects_posted(), (std::vector<std::string>{"Appointment 1", "Appointment 2"}));
  EXPECT_EQ(terminal.lines,
            (std::vector<std::string>{"out:Appointments created: 2",
                                      "out:Appointments converted before: 0",
                                      "out:Lines passed over: 1",
                                      "out:Time taken: 5.0 s"}));
  EXPECT_EQ(server_calls.back(), "groupware:Release");
}

// An export that will not be read whole: each finding is a warning before the session, the
// run converts what the converter reads and ends with exit code 4; --strict converts nothing.
TEST_F(ConsoleRunTest, AnExportNotReadWholeIsWarnedOfAndEndsApart) {
  const std::string bytes = numbered_export(1) + "\x1A" + "never read\r\n";
  const std::string warning =
      "err:Warning: Line 3 holds a Ctrl-Z (an end-of-file mark), where reading stops: the 12 "
      "bytes after it are never read.";
  EXPECT_EQ(run(bytes), kNotWhole);
  EXPECT_EQ(subjects_posted(), std::vector<std::string>{"Appointment 1"});
  EXPECT_EQ(terminal.lines,
            (std::vector<std::string>{warning, "out:Appointments created: 1",
                                      "out:Appointments converted before: 0",
                                      "out:Lines passed over: 0",
                                      "out:The export was not read whole: see the warnings above.",
                                      "out:Time taken: 3.0 s"}));

  Rig strict;
  Options options;
  options.strict = true;
  EXPECT_EQ(strict.run(bytes, options), kBadCommandLine);
  EXPECT_TRUE(strict.subjects_posted().empty());
  EXPECT_EQ(strict.terminal.lines,
            (std::vector<std::string>{
                warning,
                "err:a5convert-cli: The export is not read whole (see the warnings), and --strict "
                "converts no such export. Nothing was posted."}));
  EXPECT_FALSE(strict.folder.read(strict.folder.path("svcnvt.cvt")).has_value())
      << "nothing written";
}

// What the reader would post wrong, or not at all, from lines it reads: a warning before the
// session, the run converts as the reader reads and does not end as a whole one; --strict
// posts nothing.
TEST_F(ConsoleRunTest, WhatWouldPostWrongOrNotAtAllIsWarnedOfAndEndsApart) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string warning;
    std::vector<std::string> posted;
  };
  const std::vector<Case> cases = {
      // The reformatting takes a date apart at fixed places (a one-digit month, a day first).
      {"dates of another form",
       numbered_export(1) +
           "0,\"alpha\",\"2001-6-4 9:05\",\"2001-06-04 10:00\","
           "\"Dentist\",\"beta\",\"gamma\",0\r\n"
           "0,\"alpha\",\"2001-06-04 14:00\",\"04.06.2001 15:30\","
           "\"Review\",\"beta\",\"gamma\",0\r\n",
       "2 of the 3 lines after the first, starting with line 3, have a start or end date not of "
       "the form YYYY-MM-DD HH:MM: the converter takes a date's parts from fixed places in it, so "
       "such a date reaches Solvane garbled.",
       {"Appointment 1", "Dentist", "Review"}},
      // The byte 0xFE is the pre-pass's mark of a line break, and in most ANSI code pages a
      // letter (here the Western code page's thorn).
      {"the byte 0xFE in a text", kHeader + appointment("Fundur me\xF0 \xFE" "eim"),
       "The line after the first, starting with line 2, holds the byte 0xFE (a letter in most ANSI "
       "code pages) in the appointment's text: the converter takes that byte for a line break, so "
       "the subject ends before it and the text has a line break in its place. Saved as \"UTF-8 "
       "with BOM\", the export is read as it is.",
       {"Fundur me\xF0 "}},
      // Saved without its line of column names: the first appointment is passed over.
      {"no line of column names", appointment("One") + appointment("Two"),
       "The first line, which the converter passes over as the line of column names, is an "
       "appointment of the export's shape: it would not be created. An export saved without its "
       "line of column names needs one put above its first appointment (any line does).",
       {"Two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    EXPECT_EQ(rig.run(c.bytes), kNotWhole);
    EXPECT_EQ(rig.terminal.lines.front(), "err:Warning: " + c.warning);
    EXPECT_EQ(rig.subjects_posted(), c.posted);
    EXPECT_TRUE(has_call(rig.terminal.lines,
                         "out:The export was not read whole: see the warnings above."));

    Rig strict;
    Options options;
    options.strict = true;
    EXPECT_EQ(strict.run(c.bytes, options), kBadCommandLine);
    EXPECT_TRUE(strict.subjects_posted().empty());
    EXPECT_EQ(strict.terminal.lines.front(), "err:Warning: " + c.warning);
  }
}

// Saved as "UTF-8 with BOM", a text holds no byte 0xFE and posts whole, without a warning; a
// byte 0xFE in such a file is a fault of its text, refused as such.
TEST_F(ConsoleRunTest, AUtf8ExportKeepsTheLetterThatAnsiHasAsTheByte0xFE) {
  EXPECT_EQ(run("\xEF\xBB\xBF" + kHeader + appointment("Fundur me\xC3\xB0 \xC3\xBE" "eim")),
            kAllPosted);
  EXPECT_TRUE(terminal.starting_with("err:").empty());
  ASSERT_EQ(subjects_posted(), std::vector<std::string>{"Fundur me\xC3\xB0 \xC3\xBE" "eim"});
  EXPECT_TRUE(server.posted[0].bodytext.empty());
  EXPECT_EQ(server.posted[0].encoding, conversion::TextEncoding::utf8);

  Rig broken;
  EXPECT_EQ(broken.run("\xEF\xBB\xBF" + kHeader + appointment("\xFE")), kBadCommandLine);
  EXPECT_TRUE(broken.subjects_posted().empty());
  ASSERT_EQ(broken.terminal.starting_with("err:").size(), 1u);
  EXPECT_TRUE(broken.terminal.starting_with("err:")[0].find("not valid UTF-8") !=
              std::string::npos);
}

TEST_F(ConsoleRunTest, EachWayARunEndsHasItsExitCodeAndTheWindowsText) {
  struct Case {
    std::string name;
    std::function<void(Rig&)> arrange;
    int code;
    std::vector<std::string> errors;
  };
  // The window's "Unable to open file." names no file: here the export is named, and a missing
  // one is told apart from one the system will not open ({} below: the name is the rig's).
  const std::vector<Case> cases = {
      {"no such export file",
       [](Rig& t) { t.folder.write("sub/other.txt", ""); },
       kBadCommandLine,
       {}},
      {"an export the system will not open",
       [](Rig& t) {
         // A folder of the export's name: every system refuses to open it as a file.
         std::filesystem::create_directory(t.folder.path("folder.txt"));
       },
       kBadCommandLine,
       {}},
      {"the session cannot be created",
       [](Rig& t) { t.server.fail("CreateSession", conversion::fakes::raise_ole_sys_error); },
       kNoSolvane,
       {"Class not registered."}},
      {"the login fails",
       [](Rig& t) { t.server.fail("Login", conversion::fakes::raise_ole_error); },
       kNoSolvane,
       {"Unable to access Solvane!\nMethod 'Login' not supported by automation object."}},
      {"the calendar cannot be reached",
       [](Rig& t) {
         t.server.fail("OpenCalendar", [] { throw conversion::EOleError("Calendar failed!"); });
       },
       kEndedAfterLogin,
       {"Calendar failed!",
        "0 appointments of this run were created before the failure. To go on from there, run "
        "the same command again: the ledger knows what was created."}},
      {"the third appointment is refused",
       [](Rig& t) { t.server.fail("PostToSV", conversion::fakes::raise_ole_exception, 3); },
       kEndedAfterLogin,
       {"The date is not valid.",
        "2 appointments of this run were created before the failure. To go on from there, run "
        "the same command again: the ledger knows what was created."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    c.arrange(t);
    Options options;
    std::vector<std::string> errors = c.errors;
    if (c.name == "no such export file") {
      options.export_file = t.folder.path("missing.txt");
      errors = {"There is no export \"" + options.export_file + "\" yet: nothing to convert."};
    }
    const bool unopenable = c.name == "an export the system will not open";
    if (unopenable) options.export_file = t.folder.path("folder.txt");
    EXPECT_EQ(t.run(numbered_export(4), options), c.code);
    if (unopenable) {
      // The system's own reason follows, in its words ("Is a directory", "Access denied.").
      const std::string named = "Unable to open the export file \"" + options.export_file + "\": ";
      const std::vector<std::string> shown = t.terminal.starting_with("err:");
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_TRUE(shown[0].starts_with(named) && shown[0].size() > named.size()) << shown[0];
    } else {
      EXPECT_EQ(t.terminal.starting_with("err:"), errors);
    }
    const bool summary = c.code == kEndedAfterLogin;
    EXPECT_EQ(t.terminal.starting_with("out:Appointments created: ").size(), summary ? 1u : 0u);
  }
}

TEST_F(ConsoleRunTest, TheConvertersOwnFileIsRefusedAsABadCommandLine) {
  folder.write("svcnvt.cvt", numbered_export(1));
  Options options;
  options.export_file = folder.path("svcnvt.cvt");
  EXPECT_EQ(run(numbered_export(1), options), kBadCommandLine);
  ASSERT_EQ(terminal.starting_with("err:").size(), 1u);
  EXPECT_TRUE(terminal.starting_with("err:")[0].starts_with("The file \""));
  EXPECT_TRUE(server_calls.empty() ||
              server_calls == std::vector<std::string>{"groupware:Release"});
}

// The export saved in other encodings: a UTF-16 one is refused before the session, one read
// as UTF-8 that is not valid UTF-8 after the pre-pass; both as a bad command line, with nothing
// posted. Unmarked UTF-8 is warned of, unless --encoding says how to read it.
TEST_F(ConsoleRunTest, EncodingsOfTheExport) {
  using conversion::TextEncoding;
  using conversion::UnmarkedExport;
  const auto fixture = [](const std::string& name) {
    return *TempFolder::read(std::string(A5_ENCODINGS) + "/" + name);
  };
  const std::string warning = "Warning: " + conversion::looks_like_utf8_warning("M\xC3\xBCnchen");
  struct Case {
    std::string file;
    UnmarkedExport unmarked;
    int code;
    std::vector<std::string> errors;
    TextEncoding posted_as;  // when posted
  };
  const std::vector<Case> cases = {
      {"utf16-le.txt",
       UnmarkedExport::ansi_with_warning,
       kBadCommandLine,
       {std::string(conversion::kUtf16Refusal)},
       {}},
      {"utf16-be.txt",
       UnmarkedExport::utf8,
       kBadCommandLine,
       {std::string(conversion::kUtf16Refusal)},
       {}},
      {"ansi-latin1.txt",
       UnmarkedExport::utf8,
       kBadCommandLine,
       {conversion::invalid_utf8_refusal(128)},
       {}},
      {"utf8-unmarked.txt",
       UnmarkedExport::ansi_with_warning,
       kAllPosted,
       {warning},
       TextEncoding::ansi},
      {"utf8-unmarked.txt", UnmarkedExport::ansi, kAllPosted, {}, TextEncoding::ansi},
      {"utf8-unmarked.txt", UnmarkedExport::utf8, kAllPosted, {}, TextEncoding::utf8},
      {"utf8-marked.txt", UnmarkedExport::ansi, kAllPosted, {}, TextEncoding::utf8},
      {"ansi-latin1.txt", UnmarkedExport::ansi_with_warning, kAllPosted, {}, TextEncoding::ansi},
      {"ansi-ascii.txt", UnmarkedExport::ansi_with_warning, kAllPosted, {}, TextEncoding::ansi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " read with choice " + std::to_string(static_cast<int>(c.unmarked)));
    Rig t;
    Options options;
    options.unmarked = c.unmarked;
    EXPECT_EQ(t.run(fixture(c.file), options), c.code);
    EXPECT_EQ(t.terminal.starting_with("err:"), c.errors);
    if (c.code != kAllPosted) {
      EXPECT_TRUE(t.server.posted.empty());
      EXPECT_TRUE(t.terminal.starting_with("out:").empty()) << "no summary";
      EXPECT_EQ(c.file.starts_with("utf16"), !has_call(t.server_calls, "groupware:CreateSession"));
      continue;
    }
    ASSERT_EQ(t.server.posted.size(), 2u);
    for (const auto& record : t.server.posted) EXPECT_EQ(record.encoding, c.posted_as);
  }
}

// The run takes the export by its full name, so the intermediate file goes beside it; where no
// full name can be made it ends as a wrong command line before anything is read or written,
// and never goes on with the name as given (a bare name would put the intermediate file at the
// root of the drive).
TEST_F(ConsoleRunTest, TheExportIsTakenByItsFullNameOrNotAtAll) {
  Options options;
  options.export_file = "export.txt";
  std::vector<std::string> asked;
  full_name = [&](const std::string& name) {
    asked.push_back(name);
    return folder.path(name);
  };
  EXPECT_EQ(run(numbered_export(2), options), kAllPosted);
  EXPECT_EQ(asked, (std::vector<std::string>{"export.txt", ledger}));
  EXPECT_EQ(subjects_posted().size(), 2u);
  EXPECT_TRUE(folder.read(folder.path("svcnvt.cvt"))) << "the intermediate file beside the export";

  Rig refused;
  refused.full_name = [](const std::string&) { return std::nullopt; };
  EXPECT_EQ(refused.run(numbered_export(2), options), kBadCommandLine);
  EXPECT_EQ(refused.terminal.lines,
            std::vector<std::string>{"err:Unable to make a full name of \"export.txt\": it is "
                                     "too long or not a valid name."});
  EXPECT_TRUE(refused.server_calls.empty());
  EXPECT_FALSE(refused.folder.read(refused.folder.path("svcnvt.cvt")));
}

// A run that failed part-way and its resumption post each appointment once between them.
TEST_F(ConsoleRunTest, SkipResumesWhereTheFailureMessageSays) {
  Options options;
  options.skip = 2;
  server.fail("PostToSV", conversion::fakes::raise_ole_exception, 2);
  EXPECT_EQ(run(numbered_export(5), options), kEndedAfterLogin);
  EXPECT_EQ(subjects_posted(), std::vector<std::string>{"Appointment 3"});
  EXPECT_EQ(terminal.starting_with("err:").back(),
            "1 appointment of this run was created before the failure. To go on from there, run "
            "the same command again: the ledger knows what was created.");
  EXPECT_EQ(terminal.starting_with("out:Appointments passed over by --skip: "),
            std::vector<std::string>{"2"});

  Rig resumed;
  options.skip = 3;
  EXPECT_EQ(resumed.run(numbered_export(5), options), kAllPosted);
  EXPECT_EQ(resumed.subjects_posted(),
            (std::vector<std::string>{"Appointment 4", "Appointment 5"}));
  EXPECT_EQ(resumed.terminal.starting_with("out:Appointments created: "),
            std::vector<std::string>{"2"});
}

TEST_F(ConsoleRunTest, SkippingMoreThanTheExportHoldsPostsNothing) {
  Options options;
  options.skip = 9;
  EXPECT_EQ(run(numbered_export(3), options), kAllPosted);
  EXPECT_TRUE(server.posted.empty());
  EXPECT_EQ(terminal.starting_with("out:Appointments passed over by --skip: "),
            std::vector<std::string>{"3"});
}

TEST_F(ConsoleRunTest, AStopEndsTheRunAfterTheAppointmentBeingPosted) {
  stop = [this] { return server.posted.size() == 2; };
  EXPECT_EQ(run(numbered_export(5)), kEndedAfterLogin);
  EXPECT_EQ(subjects_posted(), (std::vector<std::string>{"Appointment 1", "Appointment 2"}));
  EXPECT_TRUE(terminal.starting_with("err:").empty());
  EXPECT_EQ(terminal.starting_with("out:").back(),
            "Stopped by Ctrl+C. To go on from there, run the same command again: the ledger "
            "knows what was created.");
  EXPECT_EQ(server_calls.back(), "groupware:Release");
}

TEST_F(ConsoleRunTest, AConsoleShowsTheStatusLineInPlace) {
  terminal.console = true;
  EXPECT_EQ(run(numbered_export(2)), kAllPosted);
  const std::vector<std::string> expected = {
      "status:Removing embedded CR/LF pairs, please wait.",
      "status:",
      "status:Converting to Solvane, please wait.",
      "status:29% read, 0 appointments posted",
      "status:64% read, 1 appointment posted, 1.0 per second, about 1 s left",
      "status:100% read, 2 appointments posted, 1.0 per second, about 0 s left",
      "status:",
      "out:Appointments created: 2",
      "out:Appointments converted before: 0",
      "out:Lines passed over: 0",
      "out:Time taken: 4.0 s"};
  EXPECT_EQ(terminal.lines, expected);
}

TEST_F(ConsoleRunTest, ALogGetsAProgressLineEveryFiveSecondsAndQuietNone) {
  EXPECT_EQ(run(numbered_export(12)), kAllPosted);
  const std::vector<std::string> expected = {
      "45% read, 5 appointments posted, 1.0 per second, about 7 s left",
      "84% read, 10 appointments posted, 1.0 per second, about 2 s left", "Appointments created: 12",
      "Appointments converted before: 0", "Lines passed over: 0", "Time taken: 14.0 s"};
  EXPECT_EQ(terminal.starting_with("out:"), expected);
  EXPECT_EQ(terminal.lines.size(), expected.size()) << "nothing else, no status line";

  Rig quiet;
  quiet.terminal.console = true;
  Options options;
  options.quiet = true;
  EXPECT_EQ(quiet.run(numbered_export(12), options), kAllPosted);
  EXPECT_EQ(quiet.terminal.lines,
            (std::vector<std::string>{"out:Appointments created: 12",
                                      "out:Appointments converted before: 0",
                                      "out:Lines passed over: 0", "out:Time taken: 1.0 s"}));
}

}  // namespace
}  // namespace cli
