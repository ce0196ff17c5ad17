// Writing a run's report into the shared folder: only the user's own file, only whole, and a
// failure that leaves nothing behind and comes back as a warning. With the system's files
// (POSIX natively, Win32 under Wine) and with files that fail at each step.
#include "report_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "fakes/temp_folder.h"
#include "report_name.h"

namespace report {
namespace {

using conversion::fakes::TempFolder;

// The times, size, path and state are fixed, so two reports for the same user and machine differ
// only by `created`. That number is what lets a comparison of to_json() texts tell one run's file
// from another's.
RunReport report_of(std::string user, std::string machine, std::uint64_t created) {
  RunReport r;
  r.user = std::move(user);
  r.machine = std::move(machine);
  r.export_path = "C:\\Users\\x\\appointments.txt";
  r.export_size = 4096;
  r.started = 1765791000;
  r.ended = 1765791069;
  r.created = created;
  r.exit_code = 0;
  r.state = "done";
  return r;
}

// Names come back as a set because directory order is unspecified. Comparing the whole set also
// catches a file nobody expected, such as a temporary one left behind. Subfolders are listed too,
// but not what is in them.
std::set<std::string> names_in(const TempFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.root())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(ReportWriter, EachRunReplacesOnlyItsOwnFileWhole) {
  const TempFolder folder;
  const auto files = make_native_report_files();
  const std::string dir = folder.root().string();
  folder.write("notes.txt", "the administrator's own notes");

  const RunReport ann = report_of("Ann", "PC-042", 10);
  const RunReport bob = report_of("bob", "PC-042", 20);
  ASSERT_EQ(write_report(dir, ann, *files), "");
  ASSERT_EQ(write_report(dir, bob, *files), "");
  const std::string ann_file = report_file_name("PC-042", "Ann");
  const std::string bob_file = report_file_name("PC-042", "bob");
  // An exact match, not a search for the two reports: a leftover .tmp file would make the set
  // larger and fail here.
  EXPECT_EQ(names_in(folder), (std::set<std::string>{ann_file, bob_file, "notes.txt"}));

  // Ann's next run: her file alone changes, and reads back as that run.
  RunReport again = ann;
  // The second run must differ from the first in its text, or the read-back below could not tell a
  // replaced file from one left as it was.
  again.created = 0;
  again.before = 10;
  again.state = "stopped";
  again.exit_code = 1;
  again.message = "Stopped by Ctrl+C.";
  ASSERT_EQ(write_report(dir, again, *files), "");
  EXPECT_EQ(names_in(folder), (std::set<std::string>{ann_file, bob_file, "notes.txt"}));
  // The whole text is compared, so a tail of the earlier report left after the new one would show.
  EXPECT_EQ(TempFolder::read(folder.path(ann_file)), to_json(again));
  EXPECT_EQ(TempFolder::read(folder.path(bob_file)), to_json(bob));
  EXPECT_EQ(TempFolder::read(folder.path("notes.txt")), "the administrator's own notes");
  // The folder named as a Windows script gives it, with its separator at the end.
  ASSERT_EQ(write_report(files->join(dir, ""), bob, *files), "");
  EXPECT_EQ(TempFolder::read(folder.path(bob_file)), to_json(bob));
}

TEST(ReportWriter, ATemporaryNameThatIsTakenIsLeftAlone) {
  const TempFolder folder;
  const auto files = make_native_report_files();
  const RunReport ann = report_of("ann", "pc", 1);
  // This is the first name the writer tries in this very process: report name without .json,
  // process id, attempt 1. For process 4242 it would be "pc--ann.4242-1.tmp". The real id is
  // needed, or the writer would not run into the file at all.
  const std::string taken = "pc--ann." + std::to_string(files->process_id()) + "-1.tmp";
  folder.write(taken, "left by a run that was killed");

  ASSERT_EQ(write_report(folder.root().string(), ann, *files), "");
  // The report got through under another temporary name, and that one is gone again after the
  // rename.
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"pc--ann.json", taken}));
  EXPECT_EQ(TempFolder::read(folder.path(taken)), "left by a run that was killed");
}

// a5report warns of a temporary file that stays: it must know every name the writer makes,
// and take nothing else for one.
TEST(ReportWriter, TheTemporaryNamesAreKnownAsSuch) {
  // One digit and two digits, as the attempt number may have either.
  for (const int attempt : {1, 16}) {
    // The part before the process id holds digits, dashes and percent signs of its own, which must
    // not be mistaken for the id or the attempt.
    EXPECT_TRUE(is_temporary_name(temporary_name("%50%43-001--alice", 4242, attempt))) << attempt;
  }
  // The largest 64-bit process id, 20 digits long: the check may not assume that an id is short.
  EXPECT_TRUE(is_temporary_name(temporary_name("pc--ann", 18446744073709551615ULL, 3)));
  // Each name breaks the pattern in one place: no numbers, no attempt, no process id, a letter in
  // the id, nothing before the first dot, or a wrong ending. The ending counts by case, so .TMP is
  // refused.
  for (const char* name : {"pc--ann.json", "pc--ann.tmp", "pc--ann.4242.tmp", "pc--ann.4242-.tmp",
                           "pc--ann.-1.tmp", "pc--ann.42a-1.tmp", ".4242-1.tmp",
                           "pc--ann.4242-1.tmp.json", "pc--ann.4242-1.TMP"}) {
    EXPECT_FALSE(is_temporary_name(name)) << name;
  }
}

TEST(ReportWriter, AFolderThatCannotTakeTheReportLeavesNothingAndSaysWhy) {
  const TempFolder folder;
  const auto files = make_native_report_files();
  const RunReport ann = report_of("ann", "pc", 1);

  // No such folder; a file where the folder should be.
  folder.write("a-file", "x");
  for (const std::string& dir : {folder.path("missing"), folder.path("a-file")}) {
    // The reason is the system's own text and differs between platforms, so it is taken from this
    // call and not pinned. The second attempt below must then fail with the same words.
    const std::string error = write_report(dir, ann, *files);
    EXPECT_NE(error, "") << dir;
    // The warning ends in exactly one full stop: a reason such as "Disk full." keeps its own, and
    // one without gets it added.
    EXPECT_EQ(publish_run_report(dir, ann, *files),
              "The report of this run could not be written into \"" + dir + "\": " + error +
                  (error.ends_with('.') ? "" : "."));
  }
  // The report's own name taken by a folder: the rename fails, and the temporary file goes.
  std::filesystem::create_directory(folder.root() / "pc--ann.json");
  EXPECT_NE(write_report(folder.root().string(), ann, *files), "");
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"a-file", "pc--ann.json"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder.root() / "pc--ann.json"));
  // Another user's report still goes into the same folder: the failure above belonged to the one
  // name that was taken.
  EXPECT_EQ(publish_run_report(folder.root().string(), report_of("bob", "pc", 1), *files), "");
}

// The folder is shared: a file that bears the report's name but is not a run report is
// somebody else's, and stays; an earlier report, of any version, is the user's own.
TEST(ReportWriter, AFileOfTheReportsNameThatIsNotAReportStays) {
  const RunReport ann = report_of("ann", "pc", 3);
  std::string newer = to_json(ann);
  // The text `"version": 1` is 12 characters long, so only the digit changes and the rest stays a
  // whole report.
  newer.replace(newer.find("\"version\": 1"), 12, "\"version\": 7");
  struct Row {
    const char* what;
    std::string there;
    bool replaced;
  };
  // The oversized row is 2 MiB of spaces and then a valid report. Leading space is allowed in
  // JSON, so its size is what sets it apart.
  const std::vector<Row> rows{
      {"the administrator's notes", "notes about pc and ann", false},
      {"another program's JSON", "{\"format\": \"inventory\", \"version\": 1}\n", false},
      {"a file far larger than a report", std::string(2u << 20, ' ') + to_json(ann), false},
      {"an empty file", "", false},
      {"an earlier report", to_json(report_of("ann", "pc", 1)), true},
      {"a report of another version", newer, true},
  };
  // A fresh folder for each row, so that the file of one row can't affect the next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const TempFolder folder;
    const auto files = make_native_report_files();
    folder.write("pc--ann.json", row.there);
    const std::string warning = publish_run_report(folder.root().string(), ann, *files);
    // A refused file must keep its exact bytes, not merely still exist.
    EXPECT_EQ(TempFolder::read(folder.path("pc--ann.json")), row.replaced ? to_json(ann) : row.there);
    EXPECT_EQ(names_in(folder), std::set<std::string>{"pc--ann.json"}) << "no temporary file";
    if (row.replaced) {
      EXPECT_EQ(warning, "");
    } else {
      EXPECT_EQ(warning, "The report of this run could not be written into \"" +
                             folder.root().string() +
                             "\": a file named \"pc--ann.json\" is there that is not a run "
                             "report, and it was left as it is.");
    }
  }
}

// Files in memory that fail where a test says.
class FailingFiles : public ReportFiles {
 public:
  // `none` lets each call succeed. `create` and `create_exists` differ in what is left behind: the
  // first leaves half a file, the second nothing, and the writer must clean up only after the
  // first.
  enum class Step { none, create, create_exists, rename, throws };
  explicit FailingFiles(Step failing) : failing_(failing) {}

  Outcome create_new(const std::string& path, std::string_view bytes) override {
    if (failing_ == Step::throws) throw std::bad_alloc();
    if (failing_ == Step::create_exists) return {Outcome::Status::exists, "The file exists."};
    // Half the bytes are stored before the failure is reported, as when a disk fills up: of a
    // 300-byte report 150 stay under `path` until the writer removes them.
    files[path] = std::string(bytes.substr(0, bytes.size() / 2));
    if (failing_ == Step::create) return {Outcome::Status::failed, "Disk full."};
    files[path] = std::string(bytes);
    return {};
  }
  Outcome rename(const std::string& from, const std::string& to, bool replace) override {
    // Noted before the failure check, so that a rename that fails is listed as well. On failure
    // the file stays under its old name and is the writer's to remove.
    renames.push_back(from + " -> " + to + (replace ? " (replace)" : ""));
    if (failing_ == Step::rename) return {Outcome::Status::failed, "Access is denied."};
    files[to] = files[from];
    files.erase(from);
    return {};
  }
  void remove(const std::string& path) override {
    // Noted whether or not the file exists, so a test can see a removal that had nothing to
    // remove.
    removed.push_back(path);
    files.erase(path);
  }
  Contents read(const std::string&, std::size_t) override { return {}; }
  Listing list(const std::string&) override { return {}; }
  // A backslash on every platform, so that the expected paths below are the same under POSIX and
  // Windows: "R:" and "pc--ann.json" give "R:\pc--ann.json".
  std::string join(const std::string& folder, const std::string& name) const override {
    return folder + "\\" + name;
  }
  // A fixed id makes the temporary names predictable, as in "pc--ann.4242-1.tmp".
  std::uint64_t process_id() const override { return 4242; }
  std::string to_utf8(const std::string& text) const override { return text; }

  std::map<std::string, std::string> files;
  std::vector<std::string> renames, removed;

 private:
  Step failing_;
};

TEST(ReportWriter, AFailureAtEachStep) {
  const RunReport ann = report_of("ann", "pc", 1);
  using Step = FailingFiles::Step;
  {
    FailingFiles files(Step::none);
    EXPECT_EQ(write_report("\\\\server\\reports", ann, files), "");
    EXPECT_EQ(
        files.files,
        (std::map<std::string, std::string>{{"\\\\server\\reports\\pc--ann.json", to_json(ann)}}));
    // One rename, and with `replace` set: without it a user's second run could not take the place
    // of the first.
    EXPECT_EQ(files.renames,
              std::vector<std::string>{"\\\\server\\reports\\pc--ann.4242-1.tmp -> "
                                       "\\\\server\\reports\\pc--ann.json (replace)"});
  }
  {
    FailingFiles files(Step::create);  // a part written, then the disk was full
    EXPECT_EQ(write_report("R:", ann, files), "Disk full.");
    EXPECT_TRUE(files.files.empty());
    EXPECT_EQ(files.removed, std::vector<std::string>{"R:\\pc--ann.4242-1.tmp"});
    EXPECT_TRUE(files.renames.empty());
    EXPECT_EQ(publish_run_report("R:", ann, files),
              "The report of this run could not be written into \"R:\": Disk full.");
  }
  {
    // Here the temporary file is already whole when the step fails, and it must go all the same.
    FailingFiles files(Step::rename);
    EXPECT_EQ(write_report("R:", ann, files), "Access is denied.");
    EXPECT_TRUE(files.files.empty());
    EXPECT_EQ(files.removed, std::vector<std::string>{"R:\\pc--ann.4242-1.tmp"});
  }
  {
    FailingFiles files(Step::create_exists);  // every temporary name taken: none is ours
    EXPECT_EQ(write_report("R:", ann, files), "The file exists.");
    // A removal here would delete a file that belongs to another run.
    EXPECT_TRUE(files.removed.empty());
    EXPECT_TRUE(files.renames.empty());
  }
  {
    FailingFiles files(Step::throws);
    // An exception becomes a warning too, without the folder's name. The text after the colon is
    // the exception's what(), which the standard leaves to the library; libstdc++ and libc++ give
    // "std::bad_alloc".
    EXPECT_EQ(publish_run_report("R:", ann, files),
              "The report of this run could not be written: std::bad_alloc.");
  }
}

TEST(ReportWriter, TheSystemNamesTheUserAndTheMachine) {
  // The values depend on the machine that runs the test, so only their presence can be checked.
  const Identity identity = system_identity();
  EXPECT_NE(identity.user, "");
  EXPECT_NE(identity.machine, "");
}

}  // namespace
}  // namespace report
