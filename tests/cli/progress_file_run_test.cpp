// The console run with --progress against fakes: resuming after a stop or a failure, the
// finished export that the same command leaves alone, and each refusal, which posts nothing
// and leaves the progress file as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console_rig.h"
#include "fakes/fake_groupware.h"
#include "progress_keeper.h"
#include "progress_record.h"

namespace cli {
namespace {

// Five appointments leave three to go on with when a run ends after two.
const std::string kExport = numbered_export(5);
// A key in the fake store, not a file on disk.
const std::string kProgress = "progress.txt";

// Runs of the same command in the same folder, as a login script makes them.
class ProgressFileRun : public testing::Test, public Rig {
 public:
  // Clears what the last run sent and printed, so that expectations see this run alone. The
  // progress file, the stop and a failure set on the server stay as they are, which is what makes
  // a second call a resumption.
  int run_command(std::uint64_t skip = 0) {
    server_calls.clear();
    server.posted.clear();
    terminal.lines.clear();
    Options options;
    options.progress_file = kProgress;
    options.skip = skip;
    return run(export_now, options);
  }
  // What the progress file says now; -1 when it cannot be read.
  std::int64_t recorded() const {
    // A missing file and one that does not parse both give -1, so neither passes for a file that
    // records 0 appointments.
    const auto found = progress_store.files.find(kProgress);
    if (found == progress_store.files.end()) return -1;
    const auto parsed = progress_file::parse(found->second);
    return parsed ? static_cast<std::int64_t>(parsed->latest.posted) : -1;
  }
  // Written to export.txt anew by each run; a test changes it to make the export differ from the
  // one its progress file was made for.
  std::string export_now = kExport;

  // The date is the rig's wall clock, 1765800000 seconds after 1970, which the finished run put
  // into the file.
  std::string already_converted(int count) const {
    return "out:The export \"" + folder.path("export.txt") +
           "\" was already converted on 2025-12-15 12:00 UTC: " + std::to_string(count) +
           " appointments. Nothing was posted.";
  }
};

TEST_F(ProgressFileRun, AStoppedRunGoesOnWhereItStoppedAndAFinishedOneIsLeftAlone) {
  stop = [this] { return server.posted.size() == 2; };
  EXPECT_EQ(run_command(), kEndedAfterLogin);
  EXPECT_EQ(terminal.starting_with("out:").back(),
            "Stopped by Ctrl+C. To go on from there, run the same command again; without the "
            "progress file, run again with --skip 2.");
  EXPECT_EQ(recorded(), 2);

  // Left in place, the stop would end the second run too, after Appointment 4: the list of posted
  // records starts empty again with each command.
  stop = nullptr;
  EXPECT_EQ(run_command(), kAllPosted);
  EXPECT_EQ(subjects_posted(),
            (std::vector<std::string>{"Appointment 3", "Appointment 4", "Appointment 5"}));
  EXPECT_EQ(terminal.starting_with("out:Appointments passed over as posted before: "),
            std::vector<std::string>{"2"});
  EXPECT_EQ(terminal.starting_with("out:Appointments posted: "), std::vector<std::string>{"3"});

  // Run twice, since finding the export finished must not itself change what the next run finds.
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(run_command(), kAllPosted);
    EXPECT_EQ(terminal.lines, std::vector<std::string>{already_converted(5)});
    EXPECT_TRUE(server_calls.empty()) << "not even a session";
  }
}

// The file tells, before every further appointment, how many were posted.
TEST_F(ProgressFileRun, EveryAppointmentIsRecordedBeforeTheNextIsPosted) {
  // Each entry is the recorded count less the posted count; -1 would mean an appointment posted
  // but not yet recorded. The first 0 also shows that the file exists before anything is posted,
  // as a missing one counts as -1.
  std::vector<std::int64_t> seen;
  stop = [this, &seen] {
    seen.push_back(recorded() - static_cast<std::int64_t>(server.posted.size()));
    return false;
  };
  EXPECT_EQ(run_command(), kAllPosted);
  EXPECT_EQ(seen, std::vector<std::int64_t>(5, 0)) << "asked before every line";
  EXPECT_EQ(recorded(), 5);
  EXPECT_GT(progress_store.flushes, 0);
}

TEST_F(ProgressFileRun, AFailedRunGoesOnWithTheRefusedAppointment) {
  // The third post fails, so two are recorded and the refused appointment is the first one the
  // next run tries.
  server.fail("PostToSV", conversion::fakes::raise_ole_exception, 3);
  EXPECT_EQ(run_command(), kEndedAfterLogin);
  EXPECT_EQ(terminal.starting_with("err:").back(),
            "2 appointments of this run were posted before the failure. To go on from there, run "
            "the same command again; without the progress file, run again with --skip 2.");
  EXPECT_EQ(recorded(), 2);
  // The server is the same object in both runs, so its failure has to be taken off before the
  // second.
  server.fail("", nullptr);
  EXPECT_EQ(run_command(), kAllPosted);
  EXPECT_EQ(subjects_posted(),
            (std::vector<std::string>{"Appointment 3", "Appointment 4", "Appointment 5"}));
}

// --skip starts a new progress file further on; an existing one already knows where to go on.
TEST_F(ProgressFileRun, SkipStartsANewFileOnly) {
  // The three skipped count as done in the file: it ends at 5, not at the 2 this run posted, and
  // the next run finds the export finished.
  EXPECT_EQ(run_command(3), kAllPosted);
  EXPECT_EQ(subjects_posted(), (std::vector<std::string>{"Appointment 4", "Appointment 5"}));
  EXPECT_EQ(run_command(), kAllPosted);
  EXPECT_EQ(terminal.lines, std::vector<std::string>{already_converted(5)});
  const std::string before = progress_store.files[kProgress];
  EXPECT_EQ(run_command(1), kBadCommandLine);
  EXPECT_EQ(terminal.starting_with("err:"),
            std::vector<std::string>{"a5convert-cli: The progress file \"progress.txt\" exists "
                                     "already and tells where to go on: --skip is for a new one "
                                     "only. Nothing was posted."});
  EXPECT_EQ(progress_store.files[kProgress], before);
}

// A record that cannot be written ends the run after that appointment: the file no longer
// tells where to go on, so the message gives --skip.
TEST_F(ProgressFileRun, ARecordThatCannotBeWrittenEndsTheRun) {
  // Two records succeed and the third fails, when the third appointment is already on the server.
  // The server then has 3 and the file says 2, so going on by the file would post Appointment 3 a
  // second time; the message therefore gives --skip 3.
  progress_store.writes_before_failure = 2;
  EXPECT_EQ(run_command(), kEndedAfterLogin);
  EXPECT_EQ(server.posted.size(), 3u);
  EXPECT_EQ(recorded(), 2);
  const std::vector<std::string> errors = terminal.starting_with("err:");
  ASSERT_EQ(errors.size(), 2u);
  // Only the two ends of the message are compared; the reason for the error code stands between
  // them.
  EXPECT_TRUE(
      errors[0].starts_with("a5convert-cli: the progress file \"progress.txt\" cannot "
                            "be written: "))
      << errors[0];
  EXPECT_TRUE(errors[0].ends_with(". The run ends here.")) << errors[0];
  EXPECT_EQ(errors[1],
            "3 appointments of this run were posted before the failure. To go on from there, run "
            "again with --skip 3.");
}

// One good file is made first, and every case then spoils a fresh copy of it, or the export or the
// store around it. All cases must end alike: one error, no call to the server and the file
// untouched.
TEST_F(ProgressFileRun, EachRefusalPostsNothingAndLeavesTheFileAsItWas) {
  // A file of this export, two appointments in.
  stop = [this] { return server.posted.size() == 2; };
  ASSERT_EQ(run_command(), kEndedAfterLogin);
  stop = nullptr;
  const std::string good = progress_store.files[kProgress];
  // The entries start here, so a case can damage them and leave the head whole.
  const std::size_t head = progress_file::parse(good)->head_size;

  struct Case {
    std::string name;
    std::function<void(ProgressFileRun&)> arrange;
    std::string error;  // from its start, after "a5convert-cli: "
  };
  const std::string file = "The progress file \"progress.txt\" ";
  const std::string damaged = file + "is damaged: it is cut short or fails its checksum.";
  const std::vector<Case> cases = {
      {"another export",
       [](ProgressFileRun& t) {
         // A well-formed file with another identity in its head, so that the refusal comes from
         // comparing exports and not from the damage check.
         ExportIdentity other{"C:\\other.txt", 1, 2, 3};
         t.progress_store.files[kProgress] = progress_file::head(other) +
                                             progress_file::entry({1, 0, 0}) +
                                             progress_file::entry({1, 1, 0});
       },
       file + "belongs to another export, \"C:\\other.txt\". Nothing was posted."},
      {"the export's bytes changed",
       [](ProgressFileRun& t) { t.export_now = numbered_export(4) + appointment("Appointment 6"); },
       file + "belongs to the export as it was: the export \""},
      {"the export's last-write time changed", [](ProgressFileRun& t) { ++t.export_written; },
       file + "belongs to the export as it was"},
      {"the export grew", [](ProgressFileRun& t) { t.export_now += appointment("Six"); },
       file + "belongs to the export as it was"},
      {"a torn file",
       [head](ProgressFileRun& t) {
         // Zeroes the first two entries and keeps the file's length, so the head still names the
         // right export but no count is left to go on from.
         t.progress_store.files[kProgress].replace(head, 2 * progress_file::kEntrySize,
                                                   2 * progress_file::kEntrySize, '\0');
       },
       damaged},
      {"a truncated file",
       [head](ProgressFileRun& t) { t.progress_store.files[kProgress].resize(head + 30); },
       damaged},
      {"an empty file", [](ProgressFileRun& t) { t.progress_store.files[kProgress] = ""; },
       damaged},
      {"the export itself as the progress file",
       [](ProgressFileRun& t) { t.progress_store.files[kProgress] = kExport; }, damaged},
      {"a file that cannot be read", [](ProgressFileRun& t) { t.progress_store.read_error = 5; },
       file + "cannot be read: "},
      {"a file that cannot be opened for writing",
       [](ProgressFileRun& t) { t.progress_store.open_error = 13; }, file + "cannot be written: "},
      {"a file that takes no writes",
       [](ProgressFileRun& t) { t.progress_store.writes_before_failure = t.progress_store.writes; },
       file + "cannot be written: "},
      {"a new file that cannot be made",
       [](ProgressFileRun& t) {
         // The good file has to go first: create_error matters only when the run makes a new one.
         t.progress_store.files.erase(kProgress);
         t.progress_store.create_error = 28;
       },
       file + "cannot be written: "},
      {"an export that cannot be read", [](ProgressFileRun& t) { t.missing_stamp = true; },
       "the export file \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store drops the errors and damage of the case before; its write count is 0 again, so a
    // limit set to that count refuses the very first write.
    progress_store = FakeProgressStore();
    progress_store.files[kProgress] = good;
    export_now = kExport;
    // A case may have moved the time on; a newly made rig has the one the good file was recorded
    // with.
    export_written = Rig().export_written;
    missing_stamp = false;
    c.arrange(*this);
    // Taken after the case has done its damage: a refused run must neither mend a damaged file nor
    // create a missing one.
    const auto before = progress_store.files;
    EXPECT_EQ(run_command(), kBadCommandLine);
    const std::vector<std::string> errors = terminal.starting_with("err:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("a5convert-cli: " + c.error)) << errors[0];
    EXPECT_TRUE(errors[0].ends_with(" Nothing was posted.")) << errors[0];
    // This holds for the write failures too, so an existing file has to be tried for writing
    // before the session is created.
    EXPECT_TRUE(server_calls.empty());
    EXPECT_TRUE(terminal.starting_with("out:").empty());
    EXPECT_EQ(progress_store.files, before);
  }
}

// A power cut loses at most what was written since the last flush: flushes come every
// interval while appointments are recorded, and with the last one.
TEST(ProgressKeeperFlush, FlushesComeAtMostTheIntervalApartAndAtTheEnd) {
  TempFolder folder;
  folder.write("export.txt", kExport);
  FakeProgressStore store;
  const auto files = conversion::make_native_file_system();
  // Time moves only when the test moves it; the keeper reads this variable through the lambda, so
  // each step in the loop reaches it.
  std::chrono::steady_clock::time_point now{};
  ProgressKeeper keeper(
      store, kProgress, *files, [&now] { return now; }, std::chrono::seconds(2));
  // The store is empty, so the keeper starts a new file for this identity, with nothing skipped.
  ASSERT_EQ(keeper.begin({folder.path("export.txt"), 1, 2, 3}, 0).kind,
            ProgressKeeper::Start::Kind::go_on);
  for (std::uint64_t posted = 1; posted <= 100; ++posted) {
    now += std::chrono::milliseconds(100);  // ten appointments a second, for ten seconds
    ASSERT_TRUE(keeper.record(posted));
  }
  EXPECT_EQ(store.writes, 100);
  // A hundred steps of 100 ms are ten seconds, which hold five intervals of two seconds: 100
  // writes cost 5 flushes.
  EXPECT_EQ(store.flushes, 5);
  ASSERT_TRUE(keeper.finish(100, 1765800000));
  // The clock has not moved since the last record, so this flush comes from finishing and not from
  // the interval.
  EXPECT_EQ(store.flushes, 6);
  // The latest entry keeps the count and carries the time given to finish, which is how a later
  // run can tell when the export was converted.
  EXPECT_EQ(progress_file::parse(store.files[kProgress])->latest,
            (ProgressEntry{100, 102, 1765800000}));
}

}  // namespace
}  // namespace cli
