// The run with a ledger, against a fake server and the real files in a temporary folder:
// what a later run of the same or a changed export creates, what the host is asked, and
// what a ledger that cannot be used stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_run.h"
#include "fakes/fake_groupware.h"
#include "fakes/fault_file_system.h"
#include "fakes/recording_host.h"
#include "fakes/temp_folder.h"
#include "ledger_contents.h"
#include "ledger_format.h"
#include "ledger_texts.h"

namespace conversion {
namespace {

using fakes::FakeGroupware;
using fakes::RecordingHost;
using fakes::TempFolder;

// Eight columns, in the order in which appointment() below fills them; "Owner" is the seventh.
const std::string kHeader =
    "\"Private\",\"Category\",\"Start\",\"End\",\"Text\",\"Notes\",\"Owner\",\"Alarm\"\r\n";

// One export line under kHeader. The subject goes between its quotes as it is, so it must hold no
// double quote. Another `start` changes that column alone, as the end is fixed. "gamma" stands
// under "Owner", where a test can find and replace it.
std::string appointment(std::string_view subject, std::string_view start = "2001-06-04 14:00") {
  return "0,\"alpha\",\"" + std::string(start) + "\",\"2001-06-04 15:30\",\"" +
         std::string(subject) + "\",\"beta\",\"gamma\",0\r\n";
}

// Both ends count: numbered(21, 30) gives ten lines, and a `to` below `from` gives an empty
// string.
std::string numbered(int from, int to) {
  std::string lines;
  for (int i = from; i <= to; ++i) lines += appointment("Appointment " + std::to_string(i));
  return lines;
}

// Each test has a temporary folder of its own, and all convert() calls of one test share the
// ledger in it. That is how a test plays a first run and a later one.
class LedgerRunTest : public ::testing::Test {
 protected:
  // What is left to check after convert() returns. The server lives only inside that call, so the
  // subjects are copied out of it.
  struct Run {
    std::vector<std::string> posted;  // subjects, in order
    RecordingHost host;
    RunOutcome outcome;
  };

  // One Convert click on `bytes` as the export, with the ledger in the folder.
  Run convert(const std::string& bytes, DeltaChoice answer = DeltaChoice::only_new,
              const std::string& export_name = "export.txt") {
    // Written anew at every call, so a second convert() acts on an export saved again, while the
    // ledger stays as the last run left it.
    folder.write(export_name, bytes);
    Run result;
    result.host.file_field = folder.path(export_name);
    result.host.answer = answer;
    std::vector<std::string> calls;
    FakeGroupware server(calls);
    // Copied at the call, so a test can change `settings`, such as its ledger_path, between runs.
    RunSettings run_settings = settings;
    ConversionRun run(result.host, server, *run_files, run_settings);
    // An exception from the click passes straight through convert() and the result is lost. A test
    // that expects one builds its run by hand.
    run.Button1Click();
    result.outcome = run.outcome();
    run.release();
    for (const fieldtyp& record : server.posted) result.posted.push_back(record.subject);
    return result;
  }

  // Counts the entries by loading the file afresh, apart from any run. A ledger that is not there
  // reads as empty bytes, which load as 0 entries; a damaged one fails the test here.
  std::uint64_t recorded() {
    LedgerContents contents;
    EXPECT_TRUE(contents.load(TempFolder::read(ledger).value_or("")).ok);
    return contents.recorded();
  }

  // The order of these members matters, as they are initialised from top to bottom: the ledger's
  // path needs `folder`, `run_files` needs `files`, and `settings` needs `ledger`.
  TempFolder folder;
  std::unique_ptr<FileSystem> files = make_native_file_system();
  // The file system that convert() uses. A test points it at a FaultFileSystem to make writes
  // fail, while `files` remains the native one.
  FileSystem* run_files = files.get();
  std::string ledger = folder.path("appointments.ledger");
  // The clock stands still, so every entry of these runs gets the same known time, which the host
  // is later told as the last one.
  RunSettings settings{.keep_ledger = true,
                       .ledger_path = ledger,
                       .wall = [] { return std::uint64_t{1765800000}; }};  // 2025-12-15 12:00
};

// With no ledger file there yet, no appointment is held, so there is nothing to ask the host
// about, and the phases go from ledger to end without a stop.
TEST_F(LedgerRunTest, AFirstRunPostsEverythingAsksNothingAndRecordsEachOne) {
  const Run run = convert(kHeader + numbered(1, 5));
  EXPECT_EQ(run.posted.size(), 5u);
  EXPECT_TRUE(run.host.asked.empty());
  ASSERT_EQ(run.host.done.size(), 1u);
  EXPECT_EQ(run.host.done[0].created, 5u);
  EXPECT_EQ(run.host.done[0].before, 0u);
  EXPECT_TRUE(run.host.done[0].complete);
  EXPECT_EQ(recorded(), 5u);
  EXPECT_EQ(run.host.phases, (std::vector<RunPhase>{RunPhase::ledger, RunPhase::prepass,
                                                    RunPhase::posting, RunPhase::end}));
}

TEST_F(LedgerRunTest, TheSameExportAgainCreatesWhatTheHostChooses) {
  struct Case {
    DeltaChoice answer;
    std::size_t posted;
    std::uint64_t recorded_after;
  };
  // All 4 appointments are held, so `only_new` creates as few as `none`; chose_none tells the two
  // apart. `all` posts the 4 again and records them again, hence 8 entries.
  for (const Case& c : {Case{DeltaChoice::none, 0, 4}, Case{DeltaChoice::only_new, 0, 4},
                        Case{DeltaChoice::all, 4, 8}}) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // Each case begins without a ledger, so its first convert() records exactly 4 entries,
    // whatever the case before it left.
    std::filesystem::remove(ledger);
    convert(kHeader + numbered(1, 4));
    const Run again = convert(kHeader + numbered(1, 4), c.answer);
    ASSERT_EQ(again.host.asked.size(), 1u);
    EXPECT_EQ(again.host.asked[0].held, 4u);
    EXPECT_EQ(again.host.asked[0].total, 4u);
    // The fixture's fixed clock, which stamped the entries of the first run.
    EXPECT_EQ(again.host.asked[0].last_time, 1765800000u);
    EXPECT_EQ(again.posted.size(), c.posted);
    EXPECT_EQ(again.outcome.chose_none, c.answer == DeltaChoice::none);
    EXPECT_EQ(recorded(), c.recorded_after);
  }
}

// A disk that fills up as the ledger grows: the run stops before the posting whose entry has
// no room, so every appointment created is recorded and the next run creates none twice; a
// disk without room for the first entry refuses the run before the session.
TEST_F(LedgerRunTest, AFullDiskStopsTheRunBeforeThePostingWhoseEntryHasNoRoom) {
  // Wraps the native file system, so the files are real and only the fault chosen by inject() is
  // made up.
  fakes::FaultFileSystem faulty(*files);
  run_files = &faulty;
  const std::uint64_t head = ledger_format::kHead.size();
  // Room for the head, three entries and 10 bytes more. The fourth entry needs 62 bytes, so the
  // run has to stop after three postings.
  faulty.inject(fakes::Fault::full_ledger, head + 3 * ledger_format::kEntrySize + 10);
  const Run full = convert(kHeader + numbered(1, 5));
  EXPECT_EQ(full.posted.size(), 3u);
  EXPECT_TRUE(full.outcome.ledger_lost);
  // The reason is taken from the native file system's own text for the injected error, so the
  // expected message fits whatever platform the test runs on.
  EXPECT_EQ(full.host.errors(),
            std::vector<std::string>{
                "The conversion stopped: the ledger \"" + ledger + "\" cannot be written: " +
                ledger_texts::as_sentence(files->error_text(fakes::kInjectedError)) +
                " 3 appointments were created in Solvane and recorded in the ledger; the next "
                "one was not created. Make room, then convert again: the conversion goes on "
                "from there."});

  // With room again, the default answer only_new passes over the 3 recorded appointments and posts
  // the fourth and fifth.
  faulty.inject(fakes::Fault::none);
  const Run next = convert(kHeader + numbered(1, 5));
  EXPECT_EQ(next.posted, (std::vector<std::string>{"Appointment 4", "Appointment 5"}));
  EXPECT_EQ(recorded(), 5u);

  std::filesystem::remove(ledger);
  // The head just fits and the first entry does not.
  faulty.inject(fakes::Fault::full_ledger, head);
  const Run none = convert(kHeader + numbered(1, 5));
  EXPECT_TRUE(none.posted.empty());
  EXPECT_TRUE(none.outcome.ledger_refused) << "before the session, asked whether to go on";
}

// A ledger of 100 appointments whose 11th entry a power cut turned to NULs: the next run
// creates that one appointment again, says where the ledger lost it, and keeps the 99 others
// in the file, and the one created goes after them.
TEST_F(LedgerRunTest, AHoleInTheLedgerCostsOnlyTheEntriesInIt) {
  const std::string bytes = kHeader + numbered(1, 100);
  convert(bytes);
  std::string held = TempFolder::read(ledger).value_or("");
  const std::size_t eleventh = ledger_format::kHead.size() + 10 * ledger_format::kEntrySize;
  // As many NULs as bytes taken out: the file keeps its length and the later entries keep their
  // places.
  held.replace(eleventh, ledger_format::kEntrySize, ledger_format::kEntrySize, '\0');
  folder.write("appointments.ledger", held);

  const Run again = convert(bytes);
  EXPECT_EQ(again.posted, std::vector<std::string>{"Appointment 11"});
  std::vector<std::string> warnings;
  // The host keeps its calls as text that starts with the kind of call, so the warnings are picked
  // out by their prefix.
  for (const std::string& call : again.host.calls) {
    if (call.starts_with("warning:")) warnings.push_back(call);
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("1 entry (line 12) is not whole and was left out"), std::string::npos)
      << warnings[0];
  // Compared with the bytes that include the NULs: the hole is not filled or closed up, and the
  // new entry comes after the old data. The count below is then 99 kept and 1 new.
  const std::string after = TempFolder::read(ledger).value_or("");
  EXPECT_EQ(after.substr(0, held.size()), held) << "the entries after the hole stay";
  EXPECT_EQ(recorded(), 100u);
}

// A later export: three appointments moved in the organiser and ten new; only the thirteen
// are created. A column that is not posted (the owner) may change without notice.
TEST_F(LedgerRunTest, ALaterExportCreatesOnlyItsChangedAndNewAppointments) {
  convert(kHeader + numbered(1, 20));
  std::string later = kHeader;
  for (int i = 1; i <= 20; ++i) {
    const std::string subject = "Appointment " + std::to_string(i);
    // A moved start is enough to make the appointment a new one for the ledger; its old entry no
    // longer matches anything in this export.
    std::string line = i == 4 || i == 9 || i == 15 ? appointment(subject, "2001-06-05 09:00")
                                                   : appointment(subject);
    // "gamma" occurs once in the line, in the owner's column, so this changes no posted column.
    // All 20 old lines get it, and still 17 must be recognised.
    line.replace(line.find("gamma"), 5, "another owner");
    later += line;
  }
  later += numbered(21, 30);
  const Run run = convert(later);
  ASSERT_EQ(run.host.asked.size(), 1u);
  // 20 earlier appointments less the 3 moved ones are held, out of 20 + 10 lines.
  EXPECT_EQ(run.host.asked[0].held, 17u);
  EXPECT_EQ(run.host.asked[0].total, 30u);
  // Postings follow the order of the export: the moved ones stand among the first 20 lines, the
  // new ones after them.
  std::vector<std::string> expected = {"Appointment 4", "Appointment 9", "Appointment 15"};
  for (int i = 21; i <= 30; ++i) expected.push_back("Appointment " + std::to_string(i));
  EXPECT_EQ(run.posted, expected);
  EXPECT_EQ(run.outcome.passed_over, 17u);
  ASSERT_EQ(run.host.done.size(), 1u);
  EXPECT_EQ(run.host.done[0].created, 13u);
  EXPECT_EQ(run.host.done[0].before, 17u);
  // 20 entries of the first run and 13 of this one. The entries of the moved appointments' old
  // times stay in the ledger.
  EXPECT_EQ(recorded(), 33u);
}

// One entry answers for one line of the export. With one held, the second of two equal lines is
// posted; with two held, neither is.
TEST_F(LedgerRunTest, IdenticalAppointmentsAreCountedNotMerged) {
  convert(kHeader + appointment("Twice"));
  const Run run = convert(kHeader + appointment("Twice") + appointment("Twice"));
  EXPECT_EQ(run.posted, std::vector<std::string>{"Twice"});
  EXPECT_EQ(recorded(), 2u);
  EXPECT_TRUE(convert(kHeader + appointment("Twice") + appointment("Twice")).posted.empty());
}

TEST_F(LedgerRunTest, AnExportSavedAgainAsUtf8IsRecognised) {
  // The u with umlaut is the single byte FC here and the two bytes C3 BC in the second export,
  // which also starts with a byte order mark. The ledger has to find the same appointment in both.
  convert(kHeader + appointment("M\xFCnchen"));
  const Run run = convert("\xEF\xBB\xBF" + kHeader + appointment("M\xC3\xBCnchen"));
  ASSERT_EQ(run.host.asked.size(), 1u);
  EXPECT_EQ(run.host.asked[0].held, 1u);
  EXPECT_TRUE(run.posted.empty());
}

// A stop after the second appointment, then the same export: the run goes on from there.
TEST_F(LedgerRunTest, AStoppedRunResumesWithTheOthers) {
  folder.write("export.txt", kHeader + numbered(1, 5));
  {
    RecordingHost host(folder.path("export.txt"));
    // Has to be set before the click, so this run is built by hand. Its block ends it before
    // convert() opens the same ledger.
    host.stop_after_appointments = 2;
    std::vector<std::string> calls;
    FakeGroupware server(calls);
    ConversionRun run(host, server, *files, settings);
    run.Button1Click();
    EXPECT_EQ(server.posted.size(), 2u);
    ASSERT_EQ(host.done.size(), 1u);
    // A stopped run still reports that it is done, but not as complete.
    EXPECT_FALSE(host.done[0].complete);
  }
  const Run resumed = convert(kHeader + numbered(1, 5));
  EXPECT_EQ(resumed.posted,
            (std::vector<std::string>{"Appointment 3", "Appointment 4", "Appointment 5"}));
  EXPECT_EQ(recorded(), 5u);
}

// A failure part-way: what was posted is recorded, the failed one is not.
TEST_F(LedgerRunTest, AServerFailurePartWayLeavesTheAppointmentsBeforeItRecorded) {
  folder.write("export.txt", kHeader + numbered(1, 5));
  RecordingHost host(folder.path("export.txt"));
  std::vector<std::string> calls;
  FakeGroupware server(calls);
  // The third posting raises, so two appointments are posted and recorded before it.
  server.fail("PostToSV", fakes::raise_ole_exception, 3);
  ConversionRun run(host, server, *files, settings);
  EXPECT_ANY_THROW(run.Button1Click());
  EXPECT_EQ(recorded(), 2u);
  // `run` still exists here. As a ledger in use refuses a second writer, this passes only if the
  // click that threw has let go of the file.
  EXPECT_EQ(convert(kHeader + numbered(1, 5)).posted,
            (std::vector<std::string>{"Appointment 3", "Appointment 4", "Appointment 5"}));
}

TEST_F(LedgerRunTest, ALedgerInTheRunsOwnPlaceIsRefusedAndTheFileLeftAsItWas) {
  const std::string bytes = kHeader + numbered(1, 3);
  // The export and the run's intermediate file, each in two spellings. Where the file system tells
  // case apart, the uppercase names are no existing files, yet they are refused too.
  for (const char* name : {"export.txt", "EXPORT.TXT", "svcnvt.cvt", "SVCNVT.CVT"}) {
    SCOPED_TRACE(name);
    folder.write("svcnvt.cvt", "intermediate of an earlier run\r\n");
    settings.ledger_path = folder.path(name);
    const Run run = convert(bytes);
    EXPECT_TRUE(run.outcome.ledger_refused);
    EXPECT_TRUE(run.posted.empty());
    EXPECT_EQ(run.host.errors().size(), 1u);
    EXPECT_EQ(TempFolder::read(folder.path("export.txt")), bytes);
  }
}

TEST_F(LedgerRunTest, ADamagedOrForeignLedgerStopsTheRunBeforeTheSession) {
  const std::string entry_line_garbage = "this line is no entry of a ledger at all, not even close\r\n";
  // Neither text begins with the ledger's head line, so both are refused there, before any entry
  // is looked at.
  for (const std::string& contents : {std::string("notes of mine\r\n"), entry_line_garbage}) {
    folder.write("appointments.ledger", contents);
    // The fake server notes its calls here. convert() does not hand this list out, so the run is
    // built by hand.
    std::vector<std::string> calls;
    FakeGroupware server(calls);
    folder.write("export.txt", kHeader + numbered(1, 3));
    RecordingHost host(folder.path("export.txt"));
    ConversionRun run(host, server, *files, settings);
    run.Button1Click();
    EXPECT_TRUE(run.outcome().ledger_refused);
    EXPECT_TRUE(calls.empty()) << "no session for a run that cannot keep its ledger";
    EXPECT_EQ(host.errors().size(), 1u);
    // A refused file is not cut, extended or replaced.
    EXPECT_EQ(TempFolder::read(ledger), contents);
  }
}

TEST_F(LedgerRunTest, ALedgerThatCannotBeMadeIsAskedAbout) {
  // Two folders are missing above the ledger, and a ledger makes only the one it lies in, so it
  // cannot be opened.
  settings.ledger_path = folder.path("no such folder/deeper/appointments.ledger");
  for (const bool answer : {false, true}) {
    folder.write("export.txt", kHeader + numbered(1, 2));
    RecordingHost host(folder.path("export.txt"));
    // The host's answer to whether to go on without a ledger: no refuses the run with nothing
    // posted, yes posts both appointments. Neither way is an error shown, since the question has
    // told it.
    host.without_ledger = answer;
    std::vector<std::string> calls;
    FakeGroupware server(calls);
    ConversionRun run(host, server, *files, settings);
    run.Button1Click();
    EXPECT_EQ(server.posted.size(), answer ? 2u : 0u);
    EXPECT_EQ(run.outcome().ledger_refused, !answer);
    EXPECT_TRUE(host.errors().empty());
  }
}

TEST_F(LedgerRunTest, ASecondWriterIsToldAConversionIsRunning) {
  // Holds the ledger until the test ends, so the run below meets it in use.
  Ledger first(*files, ledger, std::chrono::steady_clock::now, [] { return std::uint64_t{1}; });
  // `first` is opened for another export than the one converted below: what the two share is the
  // ledger alone.
  folder.write("other.txt", "x");
  ASSERT_EQ(first.open(folder.path("other.txt")).kind, Ledger::Opening::Kind::ready);
  const Run run = convert(kHeader + numbered(1, 2));
  EXPECT_TRUE(run.posted.empty());
  EXPECT_TRUE(run.outcome.ledger_refused);
  ASSERT_EQ(run.host.errors().size(), 1u);
}

}  // namespace
}  // namespace conversion
