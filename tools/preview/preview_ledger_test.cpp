/*
 * Tests the choice, the reading and the marking of ledgers against real files in temporary
 * folders. Most tests write a ledger with the core's Ledger through make_ledger, then read it back
 * with read_ledger, directly or by way of marks_of, which runs a whole preview and returns one
 * mark per record. The ledger must be closed, or at least flushed, before it is read. Expected
 * marks depend on the order of the records, since each match uses up one entry.
 */
#include "preview_ledger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "export_generator.h"
#include "export_preview.h"
#include "fakes/temp_folder.h"
#include "fields.h"
#include "ledger.h"
#include "ledger_place.h"

namespace preview {
namespace {

using conversion::fakes::TempFolder;
using Kind = LedgerReading::Kind;

// The system's files, with the roaming folder that a test gives.
class RoamingFileSystem : public conversion::FileSystem {
 public:
  explicit RoamingFileSystem(std::string roaming) : roaming_(std::move(roaming)) {}

  conversion::OpenResult open_export(const std::string& name) override {
    return files_->open_export(name);
  }
  conversion::OpenResult create_intermediate(const std::string& path) override {
    return files_->create_intermediate(path);
  }
  conversion::OpenResult open_intermediate(const std::string& path) override {
    return files_->open_intermediate(path);
  }
  conversion::LedgerOpenResult open_ledger(const std::string& path) override {
    return files_->open_ledger(path);
  }
  conversion::WorkFileHoldResult hold_work_file(const std::string& path) override {
    return files_->hold_work_file(path);
  }
  // This is the one call that is not forwarded. It keeps the default ledger path independent of
  // the account that runs the tests; an empty text plays a system without such a folder.
  std::string roaming_data_folder() override { return roaming_; }
  bool is_same_file(conversion::FileHandle& file, const std::string& path) override {
    return files_->is_same_file(file, path);
  }
  std::string program_path() override { return files_->program_path(); }
  std::string error_text(conversion::OsError error) override { return files_->error_text(error); }
  const conversion::PathSyntax& path_syntax() const override { return files_->path_syntax(); }

 private:
  std::unique_ptr<conversion::FileSystem> files_ = conversion::make_native_file_system();
  std::string roaming_;
};

TEST(PreviewLedger, ChoosesTheLedgerAsAConversionDoes) {
  struct Case {
    const char* name;
    bool off;
    std::string option;
    std::string variable;
    std::string roaming;
    bool expect_default;  // else: `expect`
    std::string expect;
    bool expect_named;
  };
  // The cases go down the order of precedence: off beats both names, the option beats the
  // variable, and the default comes last. Without a roaming folder there is no default either, so
  // the path stays empty and nothing would be marked.
  const Case cases[] = {
      {"off", true, "a.ledger", "b.ledger", "roaming", false, "", false},
      {"option_before_variable", false, "a.ledger", "b.ledger", "roaming", false, "a.ledger", true},
      {"variable", false, "", "b.ledger", "roaming", false, "b.ledger", true},
      {"default", false, "", "", "roaming", true, "", false},
      {"no_roaming_folder", false, "", "", "", false, "", false},
  };
  for (const Case& c : cases) {
    RoamingFileSystem files(c.roaming);
    const LedgerChoice choice = choose_ledger(files, c.off, c.option, c.variable);
    // The expected default is worked out with the same file system object, so the table needs no
    // path that differs between platforms.
    const std::string expect = c.expect_default ? conversion::default_ledger_path(files) : c.expect;
    EXPECT_EQ(choice.path, expect) << c.name;
    EXPECT_EQ(choice.named, c.expect_named) << c.name;
  }
}

// A ledger as a conversion leaves it, made by the core's own Ledger.
void make_ledger(const TempFolder& folder, const std::string& name,
                 const std::vector<conversion::Fingerprint>& posted) {
  const auto files = conversion::make_native_file_system();
  conversion::Ledger ledger(*files, folder.path(name), std::chrono::steady_clock::now,
                            [] { return std::uint64_t{1797361200}; });
  // A small export is written first because open is given the path of one.
  folder.write("export.txt", "h\r\n");
  const conversion::Ledger::Opening opening = ledger.open(folder.path("export.txt"));
  // A failed ASSERT leaves only this helper, not the test that called it; the test goes on and is
  // still reported as failed.
  ASSERT_EQ(opening.kind, conversion::Ledger::Opening::Kind::ready) << opening.message;
  for (const conversion::Fingerprint& fingerprint : posted) ASSERT_TRUE(ledger.record(fingerprint));
  // Closing comes before any test reads the file, and a failed close must not pass for a complete
  // ledger.
  ASSERT_TRUE(ledger.close());
}

class Marks : public PreviewSink {
 public:
  void record(const PreviewRecord& record) override { marks.push_back(record.ledger); }
  void warning(const PreviewWarning&) override {}

  // One mark per record, in the order of the export, so an index here is also an index into the
  // records.
  std::vector<LedgerMark> marks;
};

// The marks the preview gives an export's records with the ledger at `path`.
std::vector<LedgerMark> marks_of(const std::string& export_bytes, const std::string& path) {
  const auto files = conversion::make_native_file_system();
  // The contents are loaded anew for each call, because marking takes entries out of them.
  conversion::LedgerContents contents;
  const LedgerReading reading = read_ledger(*files, path, contents);
  // EXPECT and not ASSERT: a function that returns a value cannot use the ASSERT macros, which
  // return nothing.
  EXPECT_EQ(reading.kind, Kind::loaded) << reading.message;
  conversion::MemoryByteSource source(export_bytes);
  Marks marks;
  // Records flow from preview_export through the marker into marks; both sinks must outlive that
  // call.
  LedgerMarking marking(contents, marks);
  EXPECT_TRUE(preview_export(source, marking).refusal.empty());
  return marks.marks;
}

constexpr LedgerMark kBefore = LedgerMark::converted_before;
constexpr LedgerMark kNew = LedgerMark::fresh;

TEST(PreviewLedger, MarksExactlyTheAppointmentsThatTheLedgerHolds) {
  const std::string export_bytes = testdata::generate_export(11, 60);
  const Preview read = preview_export(export_bytes);
  ASSERT_EQ(read.records.size(), 60u);
  conversion::FingerprintMaker maker;
  std::set<conversion::Fingerprint> distinct;
  for (const PreviewRecord& record : read.records) distinct.insert(maker.of(record.record));
  // With two equal appointments, a posted one could be matched by its twin earlier in the export,
  // and the marks would no longer tell positions apart.
  ASSERT_EQ(distinct.size(), read.records.size()) << "the export holds no appointment twice";

  // Positions 0 and 59 are the first and last of the 60 records, and 7 and 8 are neighbours.
  const std::set<std::size_t> posted = {0, 7, 8, 31, 59};
  std::vector<conversion::Fingerprint> fingerprints;
  // In another order than the export's: the ledger is not read as a list.
  for (auto at = posted.rbegin(); at != posted.rend(); ++at) {
    fingerprints.push_back(maker.of(read.records[*at].record));
  }
  TempFolder folder;
  make_ledger(folder, "a.ledger", fingerprints);
  const std::vector<LedgerMark> marks = marks_of(export_bytes, folder.path("a.ledger"));
  // The sizes are compared first, since the loop runs over marks and would not notice records
  // missing at the end.
  ASSERT_EQ(marks.size(), read.records.size());
  for (std::size_t i = 0; i < marks.size(); ++i) {
    EXPECT_EQ(marks[i], posted.contains(i) ? kBefore : kNew) << "appointment " << i;
  }
}

// Each recorded appointment marks one record: identical appointments are counted.
TEST(PreviewLedger, IdenticalAppointmentsAreTakenOneByOne) {
  const std::string a = R"(0,"a","2026-01-12 09:00","2026-01-12 09:30","Stand-up","","",0)";
  const std::string b = R"(0,"a","2026-01-12 09:00","2026-01-12 09:30","Stand-up","","",1)";
  const std::string c = R"(1,"a","2026-01-12 09:00","2026-01-12 09:30","Stand-up","","",0)";
  // b differs from a only where no appointment is changed (column 8), c in its personal flag.
  const std::string export_bytes = "h\r\n" + a + "\r\n" + c + "\r\n" + b + "\r\n" + a + "\r\n";
  const Preview read = preview_export(export_bytes);
  ASSERT_EQ(read.records.size(), 4u);
  conversion::FingerprintMaker maker;
  // Records 0 and 3 are a itself and record 2 is b, which shares its fingerprint; record 1 is c,
  // which does not. So three of the four can match.
  const conversion::Fingerprint fingerprint_a = maker.of(read.records[0].record);

  struct Case {
    std::size_t recorded;  // how many times a was posted
    std::vector<LedgerMark> expect;
  };
  // With 2 recorded, record 0 takes one entry, c finds none of its own, b takes the second and the
  // last a is left as new. With 4 recorded, one entry stays over and c is still new.
  const Case cases[] = {
      {1, {kBefore, kNew, kNew, kNew}},
      {2, {kBefore, kNew, kBefore, kNew}},
      {3, {kBefore, kNew, kBefore, kBefore}},
      {4, {kBefore, kNew, kBefore, kBefore}},
  };
  for (const Case& test : cases) {
    // A new folder for each case, so that the ledger holds just the entries of this case.
    TempFolder folder;
    make_ledger(folder, "a.ledger",
                std::vector<conversion::Fingerprint>(test.recorded, fingerprint_a));
    EXPECT_EQ(marks_of(export_bytes, folder.path("a.ledger")), test.expect)
        << "recorded " << test.recorded << " times";
  }
}

// A line of 20 characters or fewer is no appointment: it takes nothing from the ledger, even
// where a conversion that read it would have made the same appointment as a longer line.
TEST(PreviewLedger, LinesPassedOverTakeNothing) {
  // The texts are 20 and 21 characters long, one on each side of the limit.
  const std::string short_line = "1" + std::string(19, ' ');
  const std::string long_line = "1" + std::string(20, ' ');
  conversion::fieldtyp record;
  conversion::FingerprintMaker maker;
  conversion::GetFields(std::string_view(short_line), record);
  const conversion::Fingerprint of_short = maker.of(record);
  // The record is emptied between the two lines, so that nothing left from the short one can make
  // the fingerprints agree.
  conversion::empty_record(record);
  conversion::GetFields(std::string_view(long_line), record);
  ASSERT_EQ(maker.of(record), of_short) << "the two lines make the same appointment";

  TempFolder folder;
  make_ledger(folder, "a.ledger", {of_short});
  // One mark comes back for two lines: the short one never reaches the sink. Had it used up the
  // only entry, the long line would be marked as new.
  EXPECT_EQ(marks_of("h\r\n" + short_line + "\r\n" + long_line + "\r\n", folder.path("a.ledger")),
            std::vector<LedgerMark>{kBefore});
}

TEST(PreviewLedger, ReadsALedgerOrSaysWhyNot) {
  TempFolder folder;
  const auto files = conversion::make_native_file_system();
  const conversion::Fingerprint one{1, 2};
  const conversion::Fingerprint two{3, 4};
  const conversion::Fingerprint three{5, 6};
  make_ledger(folder, "good.ledger", {one, two, three});
  const std::string good = TempFolder::read(folder.path("good.ledger")).value_or("");
  // The edits below index into the text and cut 7 bytes off its end, so an unreadable or tiny file
  // must stop the test here.
  ASSERT_GT(good.size(), 20u);
  // The first entry spoilt: a digit changed where entries follow.
  std::string damaged = good;
  char& digit = damaged[damaged.find('\n') + 4];
  digit = digit == '0' ? '1' : '0';
  folder.write("damaged.ledger", damaged);
  // The last entry cut short, as a power cut may leave it.
  folder.write("torn.ledger", good.substr(0, good.size() - 7));
  folder.write("text.ledger", "Dear Anna,\r\nthe appointments are in the calendar.\r\n");
  // A folder exists under this name, so it is not missing, yet it cannot be read as a file.
  // Whether the open or the read fails, the kind is unreadable.
  std::filesystem::create_directories(folder.root() / "folder.ledger");

  struct Case {
    const char* name;
    Kind kind;
    std::uint64_t recorded;
    bool warned;
  };
  // The torn ledger keeps 2 of its 3 entries and warns. The damaged one counts 0, although its
  // later entries are untouched: damage before the end gives up the whole ledger.
  const Case cases[] = {
      {"good.ledger", Kind::loaded, 3, false},
      {"torn.ledger", Kind::loaded, 2, true},
      {"no-such.ledger", Kind::missing, 0, false},
      {"no-such-folder/appointments.ledger", Kind::missing, 0, false},
      {"damaged.ledger", Kind::damaged, 0, false},
      {"text.ledger", Kind::damaged, 0, false},
      {"folder.ledger", Kind::unreadable, 0, false},
  };
  for (const Case& c : cases) {
    // Each case gets its own contents, so that a count of 0 cannot be hidden by entries of the
    // case before.
    conversion::LedgerContents contents;
    const LedgerReading reading = read_ledger(*files, folder.path(c.name), contents);
    EXPECT_EQ(reading.kind, c.kind) << c.name << ": " << reading.message;
    EXPECT_EQ(contents.recorded(), c.recorded) << c.name;
    EXPECT_EQ(!reading.warning.empty(), c.warned) << c.name << ": " << reading.warning;
    // A missing ledger has no message, and what is left out of a torn one is told in the warning
    // instead.
    const bool failed = c.kind == Kind::damaged || c.kind == Kind::unreadable;
    EXPECT_EQ(!reading.message.empty(), failed) << c.name << ": " << reading.message;
  }
  // Read only: nothing was made or changed.
  EXPECT_FALSE(std::filesystem::exists(folder.root() / "no-such.ledger"));
  EXPECT_FALSE(std::filesystem::exists(folder.root() / "no-such-folder"));
  EXPECT_EQ(TempFolder::read(folder.path("good.ledger")), good);
  // The torn file must keep its cut end too: reading leaves the entry out but does not repair the
  // file.
  EXPECT_EQ(TempFolder::read(folder.path("torn.ledger")), good.substr(0, good.size() - 7));
}

// A conversion holds its ledger from start to end: the preview reads it meanwhile, and the
// conversion goes on writing it.
TEST(PreviewLedger, ReadsTheLedgerThatAConversionHolds) {
  TempFolder folder;
  const auto files = conversion::make_native_file_system();
  folder.write("export.txt", "h\r\n");
  conversion::Ledger held(*files, folder.path("a.ledger"), std::chrono::steady_clock::now,
                          [] { return std::uint64_t{1797361200}; });
  ASSERT_EQ(held.open(folder.path("export.txt")).kind, conversion::Ledger::Opening::Kind::ready);
  ASSERT_TRUE(held.record({1, 2}));
  ASSERT_TRUE(held.record({3, 4}));
  // The ledger stays open, so the two entries have to be flushed for the read below to find them
  // in the file.
  ASSERT_TRUE(held.flush());

  conversion::LedgerContents contents;
  const LedgerReading reading = read_ledger(*files, folder.path("a.ledger"), contents);
  EXPECT_EQ(reading.kind, Kind::loaded) << reading.message;
  EXPECT_EQ(contents.recorded(), 2u);
  // Recording and closing must still succeed after the preview has opened and closed the same
  // file.
  EXPECT_TRUE(held.record({5, 6}));
  EXPECT_TRUE(held.close());
  conversion::LedgerContents after;
  EXPECT_EQ(read_ledger(*files, folder.path("a.ledger"), after).kind, Kind::loaded);
  // The two flushed entries and the one recorded after the first read make 3.
  EXPECT_EQ(after.recorded(), 3u);
}

}  // namespace
}  // namespace preview
