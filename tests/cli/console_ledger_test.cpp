// The console run with the user's ledger: what a second run, a later export and --again
// create, what the summary says, and that a ledger that cannot record what was posted never
// ends with exit code 0.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console_rig.h"
#include "ledger.h"

namespace cli {
namespace {

using conversion::FileHandle;
using conversion::FileSystem;
using conversion::LedgerHandle;
using conversion::OsError;

// The rig is a base class, so tests use its server, terminal, folder and ledger as their own
// members. GoogleTest builds a new fixture for each test; only runs within one test meet the same
// ledger.
class ConsoleLedgerTest : public testing::Test, public Rig {};

TEST_F(ConsoleLedgerTest, AnExportConvertedBeforePostsNothingAndSaysSo) {
  ASSERT_EQ(run(numbered_export(3)), kAllPosted);
  // A reference, not a copy: the second run must find the ledger that the first one filled. Only
  // the recorded lines and posts are cleared, so the checks below count the second run alone.
  Rig& second = *this;
  second.terminal.lines.clear();
  second.server.posted.clear();
  EXPECT_EQ(second.run(numbered_export(3)), kAllPosted);
  EXPECT_TRUE(second.server.posted.empty());
  const std::vector<std::string> out = second.terminal.starting_with("out:");
  // Checked before the indexing below, which would otherwise read past the end of a shorter
  // vector.
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0],
            "All 3 appointments in this export were converted before (last on 2025-12-15 12:00 "
            "UTC). Nothing was created.");
  EXPECT_EQ(out[1], "Appointments created: 0");
  EXPECT_EQ(out[2], "Appointments converted before: 3 (last on 2025-12-15 12:00 UTC)");
}

TEST_F(ConsoleLedgerTest, ALaterExportCreatesOnlyItsNewAppointmentsAndAgainCreatesAll) {
  ASSERT_EQ(run(numbered_export(3)), kAllPosted);
  server.posted.clear();
  terminal.lines.clear();
  EXPECT_EQ(run(numbered_export(5)), kAllPosted);
  // The first three appointments of the larger export match those already recorded, so 5 - 3 = 2
  // are posted.
  EXPECT_EQ(subjects_posted(), (std::vector<std::string>{"Appointment 4", "Appointment 5"}));
  EXPECT_EQ(terminal.starting_with("out:Appointments converted before: "),
            std::vector<std::string>{"3 (last on 2025-12-15 12:00 UTC)"});

  // By now all five are in the ledger, so without again this run would post nothing.
  server.posted.clear();
  Options again;
  again.again = true;
  EXPECT_EQ(run(numbered_export(5), again), kAllPosted);
  EXPECT_EQ(subjects_posted().size(), 5u);
}

// The ledger where the export or its intermediate file lies, or a file of the user's, is
// refused and left as it was; an export whose name is the ledger's with ".new" converts.
TEST_F(ConsoleLedgerTest, ALedgerIsNeverAFileItDidNotMake) {
  struct Case {
    std::string export_name;
    std::string ledger_name;
    int code;
  };
  // In turn the ledger is the export itself, the work file beside it, a file of the user's, and a
  // name not yet in use. The last row must pass although the export is called "data.new".
  for (const Case& c : {Case{"data", "data", kBadCommandLine},
                        Case{"data", "svcnvt.cvt", kBadCommandLine},
                        Case{"data", "notes.txt", kBadCommandLine},
                        Case{"data.new", "data", kAllPosted}}) {
    SCOPED_TRACE(c.export_name + " with ledger " + c.ledger_name);
    // A rig for each row, so that files left by one case cannot decide the next.
    Rig t;
    t.folder.write("svcnvt.cvt", "an earlier run's\r\n");
    t.folder.write("notes.txt", "the user's own notes\r\n");
    const std::string bytes = numbered_export(2);
    t.folder.write(c.export_name, bytes);
    Options options;
    options.export_file = t.folder.path(c.export_name);
    options.ledger_file = t.folder.path(c.ledger_name);
    // Read after the files are written and before the run. In the last row there is no such file
    // yet, and the value is not used.
    const auto before = t.folder.read(options.ledger_file);
    EXPECT_EQ(t.run(bytes, options), c.code);
    EXPECT_EQ(t.folder.read(options.export_file), bytes);
    if (c.code == kBadCommandLine) {
      EXPECT_TRUE(t.server.posted.empty());
      EXPECT_EQ(t.folder.read(options.ledger_file), before);
      EXPECT_EQ(t.terminal.starting_with("err:").size(), 1u);
    } else {
      EXPECT_EQ(t.server.posted.size(), 2u);
    }
  }
}

// A refused ledger named like the work file, where there is none yet, leaves none behind.
TEST_F(ConsoleLedgerTest, ARefusalLeavesNoWorkFile) {
  // Unlike the test above, this one does not create svcnvt.cvt first, so finding it afterwards
  // would mean the refused run had made it.
  const std::string bytes = numbered_export(2);
  folder.write("data", bytes);
  Options options;
  options.export_file = folder.path("data");
  options.ledger_file = folder.path("svcnvt.cvt");
  EXPECT_EQ(run(bytes, options), kBadCommandLine);
  EXPECT_TRUE(server.posted.empty());
  EXPECT_FALSE(folder.read(folder.path("svcnvt.cvt")).has_value());
}

TEST_F(ConsoleLedgerTest, ASecondConverterOfTheSameUserPostsNothing) {
  std::unique_ptr<FileSystem> own = conversion::make_native_file_system();
  // This ledger uses the same path as the rig's and stays open until the test ends, so the run
  // below meets it while it is in use.
  conversion::Ledger first(*own, ledger, std::chrono::steady_clock::now,
                           [] { return std::uint64_t{1}; });
  folder.write("other.txt", "x");
  ASSERT_EQ(first.open(folder.path("other.txt")).kind,
            conversion::Ledger::Opening::Kind::ready);
  EXPECT_EQ(run(numbered_export(2)), kBadCommandLine);
  EXPECT_TRUE(server.posted.empty());
  EXPECT_EQ(terminal.starting_with("err:").size(), 1u);
}

// The native files, with the ledger's writes failing from the nth on.
class LedgerWritesFail : public FileSystem {
 public:
  // failing_write counts from 1: with 3, two writes succeed and the third and all later ones fail.
  LedgerWritesFail(FileSystem& real, int failing_write) : real_(real), failing_(failing_write) {}

  conversion::OpenResult open_export(const std::string& name) override {
    return real_.open_export(name);
  }
  conversion::OpenResult create_intermediate(const std::string& path) override {
    return real_.create_intermediate(path);
  }
  conversion::OpenResult open_intermediate(const std::string& path) override {
    return real_.open_intermediate(path);
  }
  conversion::LedgerOpenResult open_ledger(const std::string& path) override {
    conversion::LedgerOpenResult opened = real_.open_ledger(path);
    // Only a ledger that did open is wrapped; a failed open is passed on with its error unchanged.
    if (opened.file) opened.file = std::make_unique<Failing>(std::move(opened.file), *this);
    return opened;
  }
  conversion::WorkFileHoldResult hold_work_file(const std::string& path) override {
    return real_.hold_work_file(path);
  }
  std::string roaming_data_folder() override { return real_.roaming_data_folder(); }
  bool is_same_file(FileHandle& file, const std::string& path) override {
    // The real file system is given the handle it made itself, not the wrapper. The cast yields
    // null for any other handle, which is then passed on as it is.
    auto* failing = dynamic_cast<Failing*>(&file);
    return real_.is_same_file(failing ? *failing->inner : file, path);
  }
  std::string program_path() override { return real_.program_path(); }
  std::string error_text(OsError error) override { return real_.error_text(error); }
  const conversion::PathSyntax& path_syntax() const override { return real_.path_syntax(); }

  // Kept here and not in the handle, so the count runs on if the ledger is opened again. Failed
  // attempts count too.
  int writes = 0;

 private:
  struct Failing : LedgerHandle {
    Failing(std::unique_ptr<LedgerHandle> file, LedgerWritesFail& files)
        : inner(std::move(file)), owner(files) {}
    conversion::IoResult read(std::span<char> buffer) override { return inner->read(buffer); }
    conversion::IoResult write(std::span<const char> bytes) override {
      // The count goes up before the comparison, and a failing write never reaches the real file,
      // so no part of an entry is left by it.
      if (++owner.writes >= owner.failing_) return {0, 28};  // no space left
      return inner->write(bytes);
    }
    OsError close() override { return inner->close(); }
    OsError truncate(std::uint64_t size) override { return inner->truncate(size); }
    OsError flush() override { return inner->flush(); }
    std::unique_ptr<LedgerHandle> inner;
    // A plain reference, so the file system must outlive the handles it gives out.
    LedgerWritesFail& owner;
  };

  FileSystem& real_;
  int failing_;
};

// The ledger's first write is its head; the entries follow, one an appointment.
TEST_F(ConsoleLedgerTest, ALedgerThatCannotRecordEndsTheRunWithAFailure) {
  for (const int failing : {3, 5}) {  // the second appointment's entry, and the last one's
    SCOPED_TRACE(failing);
    Rig t;
    // The run goes through convert directly, so that these files take the place of the rig's own.
    LedgerWritesFail failing_files(*t.files, failing);
    ConsoleWorld world{t.terminal, [] { return false; }, t.full_name};
    world.ledger_variable = t.ledger;
    t.folder.write("export.txt", numbered_export(4));
    Options options;
    options.export_file = t.folder.path("export.txt");
    EXPECT_EQ(convert(options, t.server, failing_files, world), kEndedAfterLogin);
    // An appointment is posted before its entry is written. With 3, write 1 is the head, write 2
    // the first entry, and write 3 fails after the second post: 3 - 1 = 2. With 5 all four are
    // posted, and the run must still end as a failure.
    EXPECT_EQ(t.server.posted.size(), static_cast<std::size_t>(failing - 1));
    const std::vector<std::string> errors = t.terminal.starting_with("err:");
    ASSERT_EQ(errors.size(), 1u);
    // Only parts of the message are looked for, so its other wording may change without breaking
    // this test.
    EXPECT_NE(errors[0].find("cannot be written"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("the last of them is not recorded"), std::string::npos);
  }
}

}  // namespace
}  // namespace cli

namespace cli {
namespace {

// The same export is run twice, giving 2 + 2 = 4 posts, where a ledger would have held back the
// second pair.
TEST_F(ConsoleLedgerTest, WithoutALedgerEveryRunCreatesEverythingAndLeavesNoFile) {
  Options options;
  options.no_ledger = true;
  EXPECT_EQ(run(numbered_export(2), options), kAllPosted);
  EXPECT_EQ(run(numbered_export(2), options), kAllPosted);
  EXPECT_EQ(server.posted.size(), 4u);
  // The path the rig would use for its ledger must hold no file at all, not even an empty one.
  EXPECT_FALSE(folder.read(ledger).has_value());
}

}  // namespace
}  // namespace cli
