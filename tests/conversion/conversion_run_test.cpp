/*
 * Runs whole conversions on real files in a temporary folder, with a recording host, a fake
 * groupware and a file system that fails on demand. The groupware writes into the host's own call
 * list, so one ordered list shows window changes, session calls, message boxes and posts as they
 * interleave. A typical test writes an export, presses Button1Click and compares that list, the
 * posted records and the bytes of the intermediate file. After each test the fixture checks that
 * the export is unchanged and that no file is still open.
 */
#include "conversion_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "export_encoding.h"
#include "fakes/fake_groupware.h"
#include "fakes/fault_file_system.h"
#include "fakes/recording_host.h"
#include "fakes/temp_folder.h"
#include "fold.h"
#include "fold_copy.h"
#include "intermediate_path.h"
#include "ole_error.h"

namespace conversion {
namespace {

using fakes::FakeGroupware;
using fakes::Fault;
using fakes::FaultFileSystem;
using fakes::kInjectedError;
using fakes::RecordingHost;
using fakes::TempFolder;

// Holds no line break inside quotes, so folding leaves it as it is and the same constant serves
// for the export and for the expected intermediate file. It is 67 bytes long, line end included.
const std::string kHeader =
    "\"Private\",\"Category\",\"Start\",\"End\",\"Text\",\"Notes\",\"Owner\",\"Alarm\"\r\n";

// One appointment line of the export, with its line end.
std::string appointment(std::string_view text, char personal = '1') {
  // The text lands between quotes, so a CR LF within it is one to fold, while the closing CR LF is
  // a real line end. Everything around the text takes 69 bytes, which the tests with byte offsets
  // rely on: "First" makes a line of 74.
  return std::string(1, personal) + ",\"alpha\",\"2001-06-04 14:00\",\"2001-06-04 15:30\",\"" +
         std::string(text) + "\",\"beta\",\"gamma\",0\r\n";
}

// The three calls that put the window back to rest, in their order. A run that changed the look
// ends with them, followed at most by an error box.
const std::vector<std::string> kIdleLook = {"form:default", "caption:&Convert", "button:default"};

// A list shorter than `count` comes back whole; without that check the iterator would start before
// the beginning. The comparison in the test then fails and prints what there was.
std::vector<std::string> tail(const std::vector<std::string>& calls, std::size_t count) {
  if (calls.size() < count) return calls;
  return {calls.end() - static_cast<std::ptrdiff_t>(count), calls.end()};
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

bool has(const std::vector<std::string>& calls, std::string_view call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// A new fixture is built for each test, so the folder, the call list and the run start empty.
// Within a test they carry over from one click to the next, which is why the loops over cases
// clear what they compare.
class ConversionRunTest : public ::testing::Test {
 protected:
  // Every run leaves the export file as it found it and holds no file afterwards.
  void TearDown() override {
    // Tests that write their files without given_export skip this comparison. Where that function
    // ran several times, the last export is the one compared.
    if (export_bytes_) {
      EXPECT_EQ(TempFolder::read(export_name_), *export_bytes_);
    }
    EXPECT_EQ(files.open_files, 0) << "a file was left open";
  }

  // Writes an export file and puts its name into the file field.
  void given_export(std::string_view bytes, std::string_view name = "export.txt") {
    folder.write(name, bytes);
    export_name_ = folder.path(name);
    export_bytes_ = std::string(bytes);
    host.file_field = export_name_;
  }

  // Follows the name from the latest given_export, so that call has to come first. The result is
  // svcnvt.cvt in the export's own folder.
  std::string intermediate_name() const {
    return intermediate_path(export_name_, files.path_syntax());
  }
  // Gives nothing when the file does not exist, which lets a test tell "not written" from "written
  // empty".
  std::optional<std::string> intermediate_bytes() const {
    return TempFolder::read(intermediate_name());
  }

  // How a failure of the injected kind reads in a message.
  std::string failure_text(std::string_view what, const std::string& path) {
    // The system's text may bring its own full stop and trailing spaces. They are stripped so that
    // the sentence ends in exactly one: "Disk full. " would become "Disk full" before the stop is
    // added.
    std::string system = files.error_text(kInjectedError);
    while (!system.empty() && (system.back() == '.' || system.back() == ' ')) system.pop_back();
    return std::string(what) + " \"" + path + "\": " + system + ".";
  }

  // Leaves out window, pump and message calls but keeps the order, for tests concerned with the
  // session and its posts alone.
  std::vector<std::string> groupware_calls() const {
    std::vector<std::string> calls;
    for (const std::string& call : host.calls) {
      if (call.starts_with("groupware:")) calls.push_back(call);
    }
    return calls;
  }

  // The order of these members matters: `files` wraps `*native`, `groupware` refers to
  // `host.calls`, and `run` refers to host, groupware and files. Each has to be built before, and
  // destroyed after, whatever refers to it.
  TempFolder folder;
  std::unique_ptr<FileSystem> native = make_native_file_system();
  FaultFileSystem files{*native};
  RecordingHost host;
  FakeGroupware groupware{host.calls};
  ConversionRun run{host, groupware, files};

 private:
  std::string export_name_;
  std::optional<std::string> export_bytes_;
};

TEST_F(ConversionRunTest, AWholeRunShowsEachPhaseInTurn) {
  given_export(kHeader + appointment("Budget review\r\nRoom 4, bring the slides") +
               appointment("Dentist", '0'));
  run.Button1Click();

  // The look changes twice, once for the pre-pass and once for the import, with a return to idle
  // between them. Events are pumped once, after the import's caption is set and before the first
  // post.
  const std::vector<std::string> expected = {
      "groupware:CreateSession",
      "groupware:Login",
      "groupware:OpenCalendar",
      "form:hourglass",
      "button:hourglass",
      "caption:Removing embedded CR/LF pairs, please wait.",
      "form:default",
      "caption:&Convert",
      "button:default",
      "form:hourglass",
      "button:hourglass",
      "caption:Converting to Solvane, please wait.",
      "pump",
      "groupware:PostToSV",
      "groupware:PostToSV",
      "form:default",
      "caption:&Convert",
      "button:default",
  };
  EXPECT_EQ(host.calls, expected);
  EXPECT_EQ(host.file_name_reads, 3) << "the run, the pre-pass and the import each read the field";
  // The export is opened a second time for its check, before the session.
  const std::vector<std::string> opens = {"open_export:" + folder.path("export.txt"),
                                          "open_export:" + folder.path("export.txt"),
                                          "create_intermediate:" + intermediate_name(),
                                          "open_intermediate:" + intermediate_name()};
  EXPECT_EQ(files.opens, opens);

  ASSERT_EQ(groupware.posted.size(), 2U);
  EXPECT_TRUE(groupware.posted[0].personal);
  EXPECT_EQ(groupware.posted[0].startdate, "06/04/2001 14:00");
  // The subject is the text up to its first line break, and the body is the whole text, first line
  // included. A text of one line gives a subject and an empty body, as the second record shows.
  EXPECT_EQ(groupware.posted[0].subject, "Budget review");
  EXPECT_EQ(groupware.posted[0].bodytext, "Budget review\r\nRoom 4, bring the slides");
  EXPECT_FALSE(groupware.posted[1].personal);
  EXPECT_EQ(groupware.posted[1].subject, "Dentist");
  EXPECT_EQ(groupware.posted[1].bodytext, "");
  EXPECT_EQ(run.record().subject, "Dentist") << "the record keeps the last line parsed";

  // The CR LF between the quotes has become the single byte 0xFE, so the line is one byte shorter
  // than in the export. The R after the escape is no hex digit, so the escape ends there.
  EXPECT_EQ(intermediate_bytes(), kHeader +
                                      appointment("Budget review\xfeRoom 4, bring the slides") +
                                      appointment("Dentist", '0'))
      << "left in place, line breaks inside quotes folded";
}

TEST_F(ConversionRunTest, OnlyLinesLongerThan20CharactersArePosted) {
  struct Case {
    std::string lines;
    std::size_t posted;
  };
  // The length is taken without the line end: 20 characters plus CR LF are 22 bytes and still not
  // posted. The third case adds blank lines that are passed over and a last line that has no CR LF
  // yet is posted.
  const std::vector<Case> cases = {
      {std::string(20, 'x') + "\r\n", 0},
      {std::string(21, 'x') + "\r\n", 1},
      {"\r\n\r\n" + std::string(21, 'x'), 1},
      {appointment("Meeting"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    groupware.posted.clear();
    given_export(kHeader + c.lines);
    run.Button1Click();
    EXPECT_EQ(groupware.posted.size(), c.posted);
    EXPECT_TRUE(host.errors().empty());
  }
}

TEST_F(ConversionRunTest, TheFirstLineIsNeverPostedWhateverItHolds) {
  for (const std::string& bytes :
       {std::string(), appointment("Looks like an appointment"), kHeader}) {
    SCOPED_TRACE(bytes);
    // Without this, the OpenCalendar call of the previous case would satisfy the check below.
    host.calls.clear();
    given_export(bytes);
    run.Button1Click();
    EXPECT_TRUE(groupware.posted.empty());
    EXPECT_EQ(tail(host.calls, 3), kIdleLook);
    EXPECT_TRUE(has(host.calls, "groupware:OpenCalendar")) << "the session is opened anyway";
    // An empty export leaves an empty intermediate file, not a missing one.
    EXPECT_EQ(intermediate_bytes(), bytes);
  }
}

// Quoted texts that span the copy's block boundaries still fold: one quote state per file.
TEST_F(ConversionRunTest, AnExportOfManyBlocksFoldsAcrossTheirBoundaries) {
  std::string bytes = kHeader;
  const int count = 8000;
  for (int i = 0; i < count; ++i)
    bytes += appointment("Line one\r\nLine two of " + std::to_string(i));
  // Lines here are 92 to 95 bytes long, about 759,000 bytes together. Should the block size grow
  // beyond what this covers, the assertion stops the test instead of letting it pass without
  // enough boundaries crossed.
  ASSERT_GT(bytes.size(), 2 * kFoldCopyBlockSize);
  given_export(bytes);
  run.Button1Click();

  ASSERT_EQ(groupware.posted.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(groupware.posted[static_cast<std::size_t>(i)].bodytext,
              "Line one\r\nLine two of " + std::to_string(i));
  }
}

TEST_F(ConversionRunTest, AFileThatCannotBeOpenedStopsTheRunBeforeTheSession) {
  struct Case {
    std::string name;
    std::string file_field;
    Fault fault;
  };
  // Written directly because each case sets the file field itself. The export has to exist for the
  // last case, so that the injected fault alone is what refuses it.
  folder.write("export.txt", kHeader + appointment("Meeting"));
  const std::vector<Case> cases = {
      {"empty field", "", Fault::none},
      {"missing file", folder.path("missing.txt"), Fault::none},
      {"a folder", folder.root().string(), Fault::none},
      {"refused by the system", folder.path("export.txt"), Fault::open_export},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.calls.clear();
    host.file_field = c.file_field;
    files.inject(c.fault);
    run.Button1Click();
    // The comparison is with the whole list: the error box is the single call, with no session
    // opened and no look changed beforehand.
    EXPECT_EQ(host.calls, std::vector<std::string>{"error:Unable to open file."});
    EXPECT_FALSE(std::filesystem::exists(folder.root() / "svcnvt.cvt"));
  }
}

TEST_F(ConversionRunTest, AReadOnlyExportConverts) {
  given_export(kHeader + appointment("Meeting"));
  // With the write permission gone, an open that asked for more than reading would normally be
  // refused.
  std::filesystem::permissions(folder.path("export.txt"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::others_read);
  run.Button1Click();
  EXPECT_TRUE(host.errors().empty());
  EXPECT_EQ(groupware.posted.size(), 1U);
  EXPECT_EQ(files.opens.front(), "open_export:" + folder.path("export.txt"));
}

TEST_F(ConversionRunTest, TheConvertersOwnIntermediateFileIsRefused) {
  const std::string bytes = kHeader + appointment("Meeting");
  // The intermediate file goes into the export's folder under this name, so converting it would
  // make the pre-pass write over its own input.
  folder.write("svcnvt.cvt", bytes);
  std::error_code link_error;
  // The overload with an error code does not throw. Where the file system cannot make hard links,
  // that one name is left out and the others are still tested.
  std::filesystem::create_hard_link(folder.root() / "svcnvt.cvt", folder.root() / "linked.txt",
                                    link_error);
  // The second name spells the same path differently and the link shares no text with it, so
  // comparing names as strings would not catch them.
  std::vector<std::string> names = {"svcnvt.cvt", "sub/../svcnvt.cvt"};
  if (!link_error) names.push_back("linked.txt");  // another name, the same file

  // The name through "sub/.." resolves on POSIX systems only if that folder exists.
  std::filesystem::create_directories(folder.root() / "sub");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    host.calls.clear();
    host.file_field = folder.path(name);
    run.Button1Click();
    const std::string expected = "error:The file \"" + folder.path(name) +
                                 "\" is the converter's own intermediate file and cannot be "
                                 "converted. Please choose the export file instead.";
    EXPECT_EQ(host.calls, std::vector<std::string>{expected});
    EXPECT_EQ(TempFolder::read(folder.path("svcnvt.cvt")), bytes);
  }
}

// One export saved in six encodings, read as the window reads it and with each choice of the
// command-line converter. A UTF-16 mark is refused before any session; a UTF-8 mark, or the
// choice of UTF-8, posts the UTF-8 bytes marked as such, after the whole file was found valid;
// every other file posts its bytes as ANSI, as it always has.
TEST_F(ConversionRunTest, ExportsSavedInOtherEncodings) {
  const auto fixture = [](const std::string& name) {
    return *TempFolder::read(std::string(A5_ENCODINGS) + "/" + name);
  };
  struct Texts {
    std::string subject, body, second_subject;
  };
  // The literal is split before "e an" because e is a hex digit: joined to \x9F it would be read
  // as part of the escape. The ANSI text below is split after \xDF for the same reason.
  const Texts utf8_texts = {"Treffen in M\xC3\xBCnchen",
                            "Treffen in M\xC3\xBCnchen\r\nGr\xC3\xBC\xC3\x9F"
                            "e an Zo\xC3\xAB; Preis 5 \xE2\x82\xAC",
                            "Caf\xC3\xA9"};
  const Texts latin1_texts = {"Treffen in M\xFCnchen",
                              "Treffen in M\xFCnchen\r\nGr\xFC\xDF"
                              "e an Zo\xEB; Preis 5 \x80",
                              "Caf\xE9"};
  const Texts ascii_texts = {"Treffen in Muenchen",
                             "Treffen in Muenchen\r\nGruesse an Zoe; Preis 5 EUR", "Cafe"};
  const std::string utf16_refused = std::string(kUtf16Refusal);
  const std::string warning = looks_like_utf8_warning("M\xC3\xBCnchen");
  using enum UnmarkedExport;
  struct Case {
    std::string name;
    std::string bytes;
    UnmarkedExport unmarked;
    std::optional<Texts> posted;  // nothing when refused
    // Left at its default in the refused cases, where the loop goes on to the next case before
    // comparing it.
    TextEncoding encoding;
    std::string message;  // the error box, or the warning
  };
  const std::string latin1_marked = "\xEF\xBB\xBF" + fixture("ansi-latin1.txt");
  // UTF-8 up to a Western letter at the end: not UTF-8 after all, so no warning.
  std::string utf8_then_latin1 = fixture("utf8-unmarked.txt");
  // Five bytes become four. In UTF-8 a byte 0xE9 opens a sequence of three, and here its two
  // continuation bytes are missing, so the file is invalid near its very end, after much that
  // looked like UTF-8.
  utf8_then_latin1.replace(utf8_then_latin1.find("Caf\xC3\xA9"), 5, "Caf\xE9");
  const Texts utf8_then_latin1_texts = {utf8_texts.subject, utf8_texts.body, "Caf\xE9"};
  // A UTF-8 mark outranks the choice, so a marked file read as `ansi` still posts as UTF-8. An
  // unmarked UTF-8 file read as `ansi` posts the same bytes, and only the record's encoding
  // differs. In the two refusals for invalid UTF-8 the number rises from 128 to 131, because the
  // three bytes of the mark count too.
  const std::vector<Case> cases = {
      {"ansi-latin1.txt", fixture("ansi-latin1.txt"), ansi, latin1_texts, TextEncoding::ansi, ""},
      {"ansi-latin1.txt", fixture("ansi-latin1.txt"), ansi_with_warning, latin1_texts,
       TextEncoding::ansi, ""},
      {"ansi-ascii.txt", fixture("ansi-ascii.txt"), ansi_with_warning, ascii_texts,
       TextEncoding::ansi, ""},
      {"ansi-ascii.txt", fixture("ansi-ascii.txt"), utf8, ascii_texts, TextEncoding::utf8, ""},
      {"utf8-unmarked.txt", fixture("utf8-unmarked.txt"), ansi, utf8_texts, TextEncoding::ansi, ""},
      {"utf8-unmarked.txt", fixture("utf8-unmarked.txt"), ansi_with_warning, utf8_texts,
       TextEncoding::ansi, "warning:" + warning},
      {"utf8-unmarked.txt", fixture("utf8-unmarked.txt"), utf8, utf8_texts, TextEncoding::utf8, ""},
      {"utf8-marked.txt", fixture("utf8-marked.txt"), ansi, utf8_texts, TextEncoding::utf8, ""},
      {"utf8-marked.txt", fixture("utf8-marked.txt"), ansi_with_warning, utf8_texts,
       TextEncoding::utf8, ""},
      {"UTF-8, then a Western letter", utf8_then_latin1, ansi_with_warning, utf8_then_latin1_texts,
       TextEncoding::ansi, ""},
      {"utf16-le.txt", fixture("utf16-le.txt"), ansi, std::nullopt, {}, "error:" + utf16_refused},
      {"utf16-be.txt", fixture("utf16-be.txt"), utf8, std::nullopt, {}, "error:" + utf16_refused},
      {"ansi-latin1.txt",
       fixture("ansi-latin1.txt"),
       utf8,
       std::nullopt,
       {},
       "error:" + invalid_utf8_refusal(128)},
      {"latin1 after a UTF-8 mark",
       latin1_marked,
       ansi,
       std::nullopt,
       {},
       "error:" + invalid_utf8_refusal(131)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " read with choice " + std::to_string(static_cast<int>(c.unmarked)));
    host.calls.clear();
    groupware.posted.clear();
    given_export(c.bytes);
    // A file left by the previous case would hide that a refused one wrote nothing.
    std::filesystem::remove(intermediate_name());
    // The choice for unmarked exports is fixed when a run is built, so each case needs a run of
    // its own. It shares host, groupware and files with the fixture.
    ConversionRun chosen(host, groupware, files, c.unmarked);
    chosen.Button1Click();

    // Collects both kinds of box in the order they came, so a second or unexpected message fails
    // the comparison as well.
    const std::vector<std::string> messages = [&] {
      std::vector<std::string> found;
      for (const std::string& call : host.calls) {
        if (call.starts_with("error:") || call.starts_with("warning:")) found.push_back(call);
      }
      return found;
    }();
    EXPECT_EQ(messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(chosen.refused_export(), !c.posted.has_value());
    // Recognises the UTF-16 refusal by the start of its text. Invalid UTF-8 is refused later, once
    // the pre-pass has run, and goes on to the checks below.
    if (c.message.starts_with("error:This file is saved as Unicode")) {
      EXPECT_EQ(host.calls.size(), 1U) << "no session, no pre-pass";
      EXPECT_FALSE(intermediate_bytes().has_value());
      continue;
    }
    // The intermediate file holds the export folded, mark and all: it lands in the header line,
    // which is never posted.
    std::string folded(c.bytes.size(), '\0');
    FoldState state;
    folded.resize(fold_line_breaks(c.bytes, folded.data(), state));
    EXPECT_EQ(intermediate_bytes(), folded);
    // By now the session was open and the pre-pass had written its file. The window therefore goes
    // back to idle first and the error box comes last, but no events are pumped and nothing is
    // posted.
    if (!c.posted) {
      EXPECT_TRUE(groupware.posted.empty());
      EXPECT_FALSE(has(host.calls, "pump")) << "the import never started";
      EXPECT_EQ(tail(host.calls, 4), joined(kIdleLook, {c.message}));
      continue;
    }
    ASSERT_EQ(groupware.posted.size(), 2U);
    EXPECT_EQ(groupware.posted[0].subject, c.posted->subject);
    EXPECT_EQ(groupware.posted[0].bodytext, c.posted->body);
    EXPECT_EQ(groupware.posted[1].subject, c.posted->second_subject);
    for (const fieldtyp& record : groupware.posted) EXPECT_EQ(record.encoding, c.encoding);
  }
}

TEST_F(ConversionRunTest, AFailedLoginClosesTheProgramAndWritesNothing) {
  struct Case {
    std::string name;
    std::function<void()> raise;
  };
  const std::vector<Case> cases = {
      {"EOleError", fakes::raise_ole_error},
      {"EOleSysError", fakes::raise_ole_sys_error},
      {"EOleException", fakes::raise_ole_exception},
      {"another failure", [] { throw std::runtime_error("out of resources"); }},
  };
  given_export(kHeader + appointment("Meeting"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.calls.clear();
    // An armed failure is spent by the call that raises it, so every case arms its own.
    groupware.fail("Login", c.raise);
    // Whatever Login throws stays inside the run and turns into one message and a request to
    // close. Failures of CreateSession and OpenCalendar travel on to the caller instead, as a
    // later test checks.
    EXPECT_NO_THROW(run.Button1Click());
    const std::vector<std::string> expected = {"groupware:CreateSession", "groupware:Login",
                                               "error:Unable to access Solvane!", "close"};
    EXPECT_EQ(host.calls, expected);
    EXPECT_FALSE(intermediate_bytes().has_value());
    EXPECT_EQ(run.ProgramDir(), "");
  }
}

// An export that the reader will not read whole is put to the host before the session: a
// host that declines stops the run with nothing written; one that goes on gets the export read
// as always, and the run is marked as not whole. A clean export asks nothing.
TEST_F(ConversionRunTest, AnExportNotReadWholeIsPutToTheHostBeforeTheSession) {
  given_export(kHeader + appointment("Meeting") + "\x1A" + appointment("Lost"));
  host.convert_anyway = false;
  run.Button1Click();
  EXPECT_EQ(host.calls, std::vector<std::string>{}) << "no session, no box of the run's own";
  ASSERT_EQ(host.export_findings.size(), 1u);
  // The Ctrl-Z itself is not counted: what follows it is the 73 bytes of the "Lost" line.
  EXPECT_EQ(host.export_findings[0].bytes_after_ctrl_z, appointment("Lost").size());
  EXPECT_TRUE(run.outcome().declined_export);
  EXPECT_FALSE(intermediate_bytes().has_value()) << "nothing written";

  host.convert_anyway = true;
  run.Button1Click();
  // Going on does not bring back what follows the Ctrl-Z: "Meeting" is posted and "Lost" is not.
  // The declined run added no groupware calls, so the list holds those of the second run alone.
  EXPECT_EQ(groupware_calls(), (std::vector<std::string>{"groupware:CreateSession",
                                                         "groupware:Login", "groupware:OpenCalendar",
                                                         "groupware:PostToSV"}));
  EXPECT_TRUE(run.outcome().export_not_whole);
  // The outcome describes the latest run, so the refusal of the first one must be gone.
  EXPECT_FALSE(run.outcome().declined_export);

  host.export_findings.clear();
  given_export(kHeader + appointment("Meeting"));
  run.Button1Click();
  EXPECT_TRUE(host.export_findings.empty());
  EXPECT_FALSE(run.outcome().export_not_whole);
}

// Two runs in one folder would write one work file and post each other's appointments.
TEST_F(ConversionRunTest, AnotherRunsWorkFileStopsTheRunBeforeTheSession) {
  given_export(kHeader + appointment("Meeting"));
  folder.write("svcnvt.cvt", "the other run's folded export");
  // `other` keeps the hold until the test ends and so plays the part of a second conversion still
  // at work in this folder.
  const WorkFileHoldResult other = native->hold_work_file(intermediate_name());
  ASSERT_NE(other.hold, nullptr);
  run.Button1Click();
  const std::vector<std::string> expected = {
      "error:Another conversion is using the work file \"" + intermediate_name() +
      "\". Wait until it ends, or convert from another folder."};
  EXPECT_EQ(host.calls, expected) << "no session, nothing posted";
  EXPECT_TRUE(run.outcome().work_file_in_use);
  // The hold has to be tested before the file is created anew, or the other run would lose its
  // contents even though this one then stopped.
  EXPECT_EQ(intermediate_bytes(), "the other run's folded export");
}

// Failures raised by the groupware leave the run unchanged, after the run has closed its file
// and, if it had changed the window's look, put the idle look back.
TEST_F(ConversionRunTest, RaisedFailuresTravelOnAfterTheRunHasTidiedUp) {
  struct Case {
    std::string member;
    // Which call to `member` raises. With PostToSV and 2, the first appointment is accepted and
    // the second one fails, so `posted` is 1.
    int nth;
    std::function<void()> raise;
    // A reference, because std::type_info cannot be copied.
    const std::type_info& type;
    std::string message;
    std::size_t posted;
  };
  const std::vector<Case> cases = {
      {"CreateSession", 1, fakes::raise_ole_sys_error, typeid(EOleSysError), "Class not registered",
       0},
      {"OpenCalendar", 1, fakes::raise_ole_error, typeid(EOleError),
       "Method 'Login' not supported by automation object", 0},
      {"PostToSV", 1, fakes::raise_ole_exception, typeid(EOleException), "The date is not valid",
       0},
      {"PostToSV", 2, [] { throw std::runtime_error("anything else"); }, typeid(std::runtime_error),
       "anything else", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member + " #" + std::to_string(c.nth));
    // A groupware and a run for each case, so that `posted` starts at none. The calls still go
    // into the host's list.
    FakeGroupware failing{host.calls};
    ConversionRun failing_run{host, failing, files};
    host.calls.clear();
    given_export(kHeader + appointment("First") + appointment("Second") + appointment("Third"));
    failing.fail(c.member, c.raise, c.nth);
    try {
      failing_run.Button1Click();
      ADD_FAILURE() << "nothing raised";
    } catch (const std::exception& e) {
      // Applied to a reference, typeid gives the type of the object actually thrown, so an
      // exception wrapped or copied into a base class on its way would be noticed.
      EXPECT_EQ(typeid(e), c.type);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(failing.posted.size(), c.posted);
    EXPECT_TRUE(host.errors().empty());
    EXPECT_EQ(files.open_files, 0);
    if (c.member == "PostToSV") {
      EXPECT_EQ(tail(host.calls, 3), kIdleLook);
    } else {
      EXPECT_FALSE(has(host.calls, "form:hourglass")) << "the look was never changed";
    }

    // The next run opens the same files again and converts everything.
    failing_run.Button1Click();
    // The run does not resume where it failed. In the last case "First" was already accepted, and
    // the second click posts all three, which makes four with "First" among them twice.
    EXPECT_EQ(failing.posted.size(), c.posted + 3);
  }
}

// File failures after the open check are reported once the window is idle again and the
// file closed: what failed, where, why, and what it means for the appointments.
TEST_F(ConversionRunTest, FileFailuresAreReportedInWordsAfterTheRun) {
  const std::string first = appointment("First");
  const std::string bytes = kHeader + first + appointment("Second") + appointment("Third");
  struct Case {
    Fault fault;
    std::size_t after_bytes;
    std::string what;
    bool on_export;
    std::string consequence;
    std::size_t posted;
  };
  const std::string nothing = "No appointments were converted.";
  // `after_bytes` is how much passes before the fault strikes. Failures in the pre-pass, even in
  // closing the export, leave nothing posted. In the last case the header and the first
  // appointment are still read, so one is posted and the closing sentence changes from "No" to
  // "Not all".
  const std::vector<Case> cases = {
      {Fault::create_intermediate, 0, "Unable to create the intermediate file", false, nothing, 0},
      {Fault::write_intermediate, 10, "Unable to write the intermediate file", false, nothing, 0},
      {Fault::close_written_intermediate, 0, "Unable to finish writing the intermediate file",
       false, nothing, 0},
      {Fault::read_export, 10, "Unable to read the export file", true, nothing, 0},
      {Fault::close_export, 0, "Unable to close the export file", true, nothing, 0},
      {Fault::open_intermediate, 0, "Unable to open the intermediate file", false, nothing, 0},
      {Fault::read_intermediate, 0, "Unable to read the intermediate file", false, nothing, 0},
      {Fault::read_intermediate, kHeader.size() + first.size(),
       "Unable to read the intermediate file", false, "Not all appointments were converted.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + " after " + std::to_string(c.after_bytes));
    host.calls.clear();
    groupware.posted.clear();
    given_export(bytes);
    files.inject(c.fault, c.after_bytes);
    run.Button1Click();

    const std::string path = c.on_export ? folder.path("export.txt") : intermediate_name();
    const std::string message = failure_text(c.what, path) + " " + c.consequence;
    // The import still pumps the events before it checks; the report comes last.
    std::vector<std::string> expected = {"form:hourglass", "button:hourglass",
                                         "caption:Converting to Solvane, please wait.", "pump"};
    // Inserts as many copies as there were accepted appointments, which for most cases is none.
    expected.insert(expected.end(), c.posted, "groupware:PostToSV");
    expected = joined(joined(expected, kIdleLook), {"error:" + message});
    // Just the end of the list is compared, since the session and pre-pass calls come before it.
    EXPECT_EQ(tail(host.calls, expected.size()), expected);
    EXPECT_EQ(groupware.posted.size(), c.posted);
  }
}

TEST_F(ConversionRunTest, AFailedExportReadEndsTheCopyWithoutRepeatingAByte) {
  const std::string bytes = kHeader + appointment("Two\r\nlines") + appointment("Third");
  // The first appointment is 79 bytes long, so 80 lets exactly one byte of the next line through.
  // The cut falls in the middle of a line and behind a line break that was already folded.
  const std::size_t readable = kHeader.size() + 80;
  given_export(bytes);
  files.inject(Fault::read_export, readable);
  run.Button1Click();

  // The expected file is the readable part folded once. A block written again after the failed
  // read would make the real file longer.
  FoldState state;
  std::string folded(readable, '\0');
  folded.resize(
      fold_line_breaks(std::string_view(bytes).substr(0, readable), folded.data(), state));
  EXPECT_EQ(intermediate_bytes(), folded);
  // One appointment reached the intermediate file complete, yet it is not posted, because a failed
  // pre-pass keeps the import from reading.
  EXPECT_TRUE(groupware.posted.empty());
}

// Closing the intermediate file once it has been read to its end loses nothing: the failure
// stays pending, unreported, and the next run starts afresh.
TEST_F(ConversionRunTest, AFailureToCloseTheImportedFileIsNotReported) {
  given_export(kHeader + appointment("First") + appointment("Second"));
  files.inject(Fault::close_read_intermediate);
  run.Button1Click();
  EXPECT_TRUE(host.errors().empty());
  EXPECT_EQ(groupware.posted.size(), 2U);
  EXPECT_EQ(tail(host.calls, 3), kIdleLook);
}

TEST_F(ConversionRunTest, APendingFailureNeverReachesTheNextRun) {
  struct Case {
    Fault fault;
    std::size_t after_bytes;
    std::size_t errors;
  };
  const std::string first = appointment("First");
  const std::vector<Case> cases = {
      {Fault::create_intermediate, 0, 1},
      {Fault::open_intermediate, 0, 1},
      {Fault::read_intermediate, kHeader.size() + first.size(), 1},
      {Fault::close_read_intermediate, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    host.calls.clear();
    groupware.posted.clear();
    given_export(kHeader + first + appointment("Second"));
    files.inject(c.fault, c.after_bytes);
    run.Button1Click();
    ASSERT_EQ(host.errors().size(), c.errors);

    // The next click meets no fault. The host's calls are kept while the posts are cleared, so an
    // unchanged number of errors means that the second run reported none.
    files.inject(Fault::none);
    groupware.posted.clear();
    run.Button1Click();
    EXPECT_EQ(host.errors().size(), c.errors) << "the second run shows nothing";
    EXPECT_EQ(groupware.posted.size(), 2U);
  }
}

TEST_F(ConversionRunTest, ASecondRunReplacesTheIntermediateFile) {
  given_export(kHeader + appointment("First\r\nof a long text") + appointment("Second"));
  run.Button1Click();
  given_export(kHeader + appointment("Only"));
  run.Button1Click();
  // The first run left a longer file. Equality shows that it was emptied before writing, with no
  // remains behind the new end.
  EXPECT_EQ(intermediate_bytes(), kHeader + appointment("Only"));
  ASSERT_EQ(groupware.posted.size(), 3U);
  EXPECT_EQ(groupware.posted[2].subject, "Only");
}

TEST_F(ConversionRunTest, AFileNameIsCutAfter259Characters) {
  std::filesystem::path dir = folder.root();
  while (dir.string().size() + 60 < 259) dir /= std::string(50, 'd');
  // Fills the path up to exactly 259 characters. If the temporary folder's path is shorter than
  // 199, the loop stops between 199 and 249, so this last part has 9 to 59 characters and stays
  // within usual limits for a single name.
  const std::string name = (dir / std::string(259 - dir.string().size() - 1, 'e')).string();
  ASSERT_EQ(name.size(), 259U);
  std::filesystem::create_directories(dir);
  const std::string bytes = kHeader + appointment("Meeting");
  { std::ofstream(name, std::ios::binary) << bytes; }
  // The 17 extra characters name a file that does not exist, so the run can succeed only if the
  // name is cut.
  host.file_field = name + "-beyond-the-limit";

  run.Button1Click();
  EXPECT_TRUE(host.errors().empty());
  EXPECT_EQ(groupware.posted.size(), 1U);
  EXPECT_EQ(files.opens.front(), "open_export:" + name);
  EXPECT_EQ(TempFolder::read(name), bytes);
}

TEST_F(ConversionRunTest, TheImportReportsEachLineItHandles) {
  const std::string short_line = "1,\"too short\"\r\n";
  const std::vector<std::string> lines = {kHeader, appointment("First"), short_line,
                                          appointment("Second")};
  std::string bytes;
  std::vector<std::uint64_t> ends;
  // The append returns the whole string, so its size is the offset just past this line: 67, 141,
  // 156 and 231.
  for (const std::string& line : lines) ends.push_back((bytes += line).size());
  given_export(bytes);
  run.Button1Click();
  const std::uint64_t total = bytes.size();
  // One report follows each line, the header included. The header raises neither count, and the
  // line of 13 characters counts as passed over. No text has a line break to fold, so the export's
  // size is also the size of the file being imported.
  EXPECT_EQ(host.progress, (std::vector<ImportProgress>{{ends[0], total, 0, 0},
                                                        {ends[1], total, 1, 0},
                                                        {ends[2], total, 1, 1},
                                                        {ends[3], total, 2, 1}}));
}

TEST_F(ConversionRunTest, TheProgressCountsFoldedBytesAndOnlyAcceptedAppointments) {
  // The line break inside the quotes becomes one marker byte in the intermediate file.
  given_export(kHeader + appointment("Two\r\nlines") + appointment("Refused"));
  groupware.fail("PostToSV", fakes::raise_ole_exception, 2);
  EXPECT_THROW(run.Button1Click(), EOleException);
  ASSERT_FALSE(host.progress.empty());
  // Progress is reported after a post returns, so the refused second appointment leaves the report
  // of the first one as the last.
  const ImportProgress last = host.progress.back();
  EXPECT_EQ(last.appointments, 1u) << "the refused appointment is not counted";
  EXPECT_EQ(last.bytes_total, intermediate_bytes()->size());
  // Positions refer to the folded file: 67 for the header plus 79 for the line, less the one byte
  // lost in folding, makes 145.
  EXPECT_EQ(last.bytes_read, kHeader.size() + appointment("Two\r\nlines").size() - 1);
}

TEST_F(ConversionRunTest, AStopEndsTheImportAfterTheAppointmentBeingPosted) {
  given_export(kHeader + appointment("First") + appointment("Second") + appointment("Third"));
  host.stop_after_appointments = 1;
  run.Button1Click();
  ASSERT_EQ(groupware.posted.size(), 1u);
  EXPECT_EQ(groupware.posted[0].subject, "First");
  // A stop is no failure: the window goes back to idle as after a full run, and no box appears.
  EXPECT_EQ(tail(host.calls, 3), kIdleLook);
  EXPECT_TRUE(host.errors().empty());
}

TEST_F(ConversionRunTest, AClickDuringTheRunsEventPumpIsIgnored) {
  given_export(kHeader + appointment("First") + appointment("Second"));
  int clicks = 0;
  // Runs in the middle of the outer click. The inner click has to return at once; if it started a
  // run, that run would pump events again and call this function without end.
  host.on_pump = [&] {
    ++clicks;
    run.Button1Click();
    // No file has this name. That the run still ends without an error shows that the field is not
    // needed again after the pump.
    host.file_field = folder.path("chosen-meanwhile.txt");  // the Open command
  };
  run.Button1Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(groupware_calls(),
            (std::vector<std::string>{"groupware:CreateSession", "groupware:Login",
                                      "groupware:OpenCalendar", "groupware:PostToSV",
                                      "groupware:PostToSV"}));
  EXPECT_EQ(tail(host.calls, 3), kIdleLook);
  EXPECT_TRUE(host.errors().empty()) << "the import goes on with the file it opened";
}

TEST_F(ConversionRunTest, ProgramDirIsSetOnlyOnceTheLoginSucceeded) {
  const bool windows = files.path_syntax().windows;
  files.program_path_override = windows ? "C:\\Tools\\a5convert.exe" : "/opt/tools/a5convert";
  const std::string folder_of_program = windows ? "C:\\Tools" : "/opt/tools";
  given_export(kHeader);

  groupware.fail("Login", fakes::raise_ole_error);
  run.Button1Click();
  EXPECT_EQ(run.ProgramDir(), "") << "not before a login succeeded";

  // The Login failure was spent by the click before, so this run gets through the login and fails
  // one step later.
  groupware.fail("OpenCalendar", fakes::raise_ole_error);
  EXPECT_THROW(run.Button1Click(), EOleError);
  EXPECT_EQ(run.ProgramDir(), folder_of_program) << "set before the calendar is reached";

  // The program now seems to lie in a root folder. The click with the failed login must not pick
  // that up; the one after it must.
  files.program_path_override = windows ? "C:\\a5convert.exe" : "/a5convert";
  groupware.fail("Login", fakes::raise_ole_error);
  run.Button1Click();
  EXPECT_EQ(run.ProgramDir(), folder_of_program) << "a failed login keeps the earlier value";

  run.Button1Click();
  // Cutting at the last separator would leave "C:", which on Windows means the current folder of
  // that drive, or nothing at all on other systems.
  EXPECT_EQ(run.ProgramDir(), windows ? "C:\\" : "/") << "a root keeps its separator";
}

TEST_F(ConversionRunTest, ReleaseEmptiesProgramDirThenTheSessionThenTheRecord) {
  given_export(kHeader + appointment("Meeting"));
  run.Button1Click();
  ASSERT_FALSE(run.ProgramDir().empty());
  // Shows that the callback really ran; otherwise the expectations inside it could be skipped
  // unnoticed.
  bool checked = false;
  // Called from within release, so it sees the state halfway through: ProgramDir is already empty
  // while the record still holds the last line parsed.
  groupware.on_release = [&] {
    checked = true;
    EXPECT_EQ(run.ProgramDir(), "");
    EXPECT_EQ(run.record().subject, "Meeting") << "the record goes last";
  };
  run.release();
  EXPECT_TRUE(checked);
  EXPECT_EQ(host.calls.back(), "groupware:Release");
  EXPECT_EQ(run.record().subject, "");
  EXPECT_EQ(run.record().startdate, "");
}

}  // namespace
}  // namespace conversion
