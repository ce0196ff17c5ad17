/*
 * Checks how a Ledger opens its file, appends entries, flushes them and lets the file go, on real
 * files in a temporary folder. The fixture supplies an export, a path for the ledger and two
 * clocks set by hand: `now` decides when a flush is due and `wall` is the time an entry gets.
 * record() succeeds only after open() has answered `ready`, and the file is free for another
 * Ledger after close() or the destructor. Most tests therefore write with one Ledger, compare the
 * bytes on disk with a text built from kHead and entry(), and read them back with a second one.
 * Failing writes, flushes, opens and cuts come from a FaultFileSystem round the native one.
 */
#include "ledger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "conversion_run.h"
#include "fakes/fault_file_system.h"
#include "fakes/temp_folder.h"
#include "ledger_format.h"
#include "ledger_texts.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace conversion {
namespace {

using fakes::Fault;
using fakes::FaultFileSystem;
using fakes::TempFolder;
using namespace std::chrono_literals;

// A std::string, so that the expected file can be put together with +.
const std::string kHead(ledger_format::kHead);

// Different numbers give different fingerprints, since the second half alone already differs: 0
// gives {0, 1}, 1 gives a second half of 2.
Fingerprint fingerprint_of(std::uint64_t n) { return {n * 0x9E3779B97F4A7C15ULL, n + 1}; }

// The 62 bytes that record() should write for this fingerprint and time. They come from
// ledger_format itself, so these tests check which entries stand where, not the format of a line.
std::string entry(std::uint64_t n, std::uint64_t seconds) {
  ledger_format::EntryLine line;
  ledger_format::make_entry(fingerprint_of(n), seconds, line);
  return std::string(line.data(), line.size());
}

// The ledger's file while it is held: its data, then NULs to the end of a chunk (checked), which
// are left out.
std::string held_data(const std::string& path) {
  // The stand-by text is 12 bytes long, no multiple of a chunk, so a file that cannot be read
  // fails the check below and does not pass for an empty one.
  std::string bytes = TempFolder::read(path).value_or("(unreadable)");
  EXPECT_EQ(bytes.size() % LedgerHandle::kChunk, 0U) << "grown a chunk at a time";
  // The head and every whole entry end in LF, so only the unused space is trimmed. For bytes that
  // are all NULs the search gives npos, npos + 1 is 0, and everything is erased.
  bytes.erase(bytes.find_last_not_of('\0') + 1);
  return bytes;
}

// Every file under the folder with its bytes.
std::map<std::string, std::string> snapshot(const TempFolder& folder) {
  // Keyed by the path relative to the folder, with forward slashes on every platform. Comparing
  // two snapshots shows a file added, removed or changed.
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder.root())) {
    if (!item.is_regular_file()) continue;
    files[item.path().lexically_relative(folder.root()).generic_string()] =
        TempFolder::read(item.path().string()).value_or("(unreadable)");
  }
  return files;
}

class LedgerTest : public ::testing::Test {
 protected:
  // The export has to be there before open(), which is given its path to tell the ledger apart
  // from the run's own files.
  LedgerTest() { folder.write("export.txt", "header\r\n1,\"a\",\"b\"\r\n"); }

  // Without `files` the ledger works on the native file system. The two clocks read the fixture's
  // members at each call, so a test that changes `now` or `wall` changes the time for a ledger
  // already open.
  Ledger ledger_at(const std::string& path, FileSystem* files = nullptr) {
    return Ledger(
        files != nullptr ? *files : *native, path, [this] { return now; }, [this] { return wall; });
  }

  std::unique_ptr<FileSystem> native = make_native_file_system();
  // Stands before the two paths below, which are made from it as the members are initialised in
  // order.
  TempFolder folder;
  const std::string export_path = folder.path("export.txt");
  // The fixture does not make the "profile" folder: open() does, unless the test has written a
  // ledger there first.
  const std::string ledger_path = folder.path("profile/ledger.txt");
  // Moves only when a test moves it, so no flush falls due by the real time a test takes.
  std::chrono::steady_clock::time_point now{};
  std::uint64_t wall = 1'765'800'000;
};

TEST_F(LedgerTest, EntriesAreWrittenAndReadBack) {
  {
    Ledger ledger = ledger_at(ledger_path);
    const Ledger::Opening opening = ledger.open(export_path);
    ASSERT_EQ(opening.kind, Ledger::Opening::Kind::ready) << opening.message;
    EXPECT_EQ(opening.note, "");
    EXPECT_EQ(held_data(ledger_path), kHead) << "a new ledger has its head at once";
    for (const auto& [n, seconds] : {std::pair{1, 100}, {2, 200}, {1, 300}}) {
      // Set before each record(), which takes the entry's time from it. Fingerprint 1 is recorded
      // twice, at 100 and at 300.
      wall = seconds;
      EXPECT_TRUE(ledger.record(fingerprint_of(n)));
    }
    EXPECT_EQ(ledger.recorded_by_this_run(), 3U);
    EXPECT_TRUE(ledger.close());
    EXPECT_FALSE(ledger.failed());
  }
  // Compared without trimming: close() has cut the unused NULs away, and the file ends with its
  // last entry.
  EXPECT_EQ(TempFolder::read(ledger_path), kHead + entry(1, 100) + entry(2, 200) + entry(1, 300));

  Ledger again = ledger_at(ledger_path);
  const Ledger::Opening opening = again.open(export_path);
  ASSERT_EQ(opening.kind, Ledger::Opening::Kind::ready) << opening.message;
  EXPECT_EQ(again.contents().recorded(), 3U);
  std::uint64_t when = 0;
  EXPECT_TRUE(again.contents().take(fingerprint_of(1), when));
  // Of the two entries with this fingerprint the later time is told, not the first.
  EXPECT_EQ(when, 300U);
  wall = 400;
  EXPECT_TRUE(again.record(fingerprint_of(3)));
  EXPECT_TRUE(again.close());
  // The take() above counted only in memory: the file still has all three old entries, and the new
  // one follows them.
  EXPECT_EQ(TempFolder::read(ledger_path),
            kHead + entry(1, 100) + entry(2, 200) + entry(1, 300) + entry(3, 400));
}

TEST_F(LedgerTest, OnlyTheLedgersOwnFolderIsMade) {
  const std::string deep = folder.path("missing/profile/ledger.txt");
  Ledger ledger = ledger_at(deep);
  const Ledger::Opening opening = ledger.open(export_path);
  EXPECT_EQ(opening.kind, Ledger::Opening::Kind::unwritable);
  EXPECT_NE(opening.message.find("\"" + deep + "\" could not be opened for writing: "),
            std::string::npos)
      << opening.message;
  // "missing" would have to be made before "profile" could be. Neither is, so a mistyped path
  // leaves no folders behind.
  EXPECT_FALSE(std::filesystem::exists(folder.root() / "missing"));
}

TEST_F(LedgerTest, ASecondWriterIsToldTheLedgerIsInUse) {
  Ledger first = ledger_at(ledger_path);
  ASSERT_EQ(first.open(export_path).kind, Ledger::Opening::Kind::ready);
  {
    Ledger second = ledger_at(ledger_path);
    const Ledger::Opening opening = second.open(export_path);
    EXPECT_EQ(opening.kind, Ledger::Opening::Kind::in_use);
    // rfind from position 0 finds the text only at the very start, so this checks how the message
    // begins.
    EXPECT_EQ(opening.message.rfind(
                  "Another conversion is using the ledger \"" + ledger_path + "\"; ", 0),
              0U)
        << opening.message;
  }
  // The refused second open has not disturbed the first ledger, which goes on writing.
  EXPECT_TRUE(first.record(fingerprint_of(1)));
  EXPECT_TRUE(first.close());
  {
    Ledger second = ledger_at(ledger_path);
    // `first` still exists; close() alone has freed the file.
    ASSERT_EQ(second.open(export_path).kind, Ledger::Opening::Kind::ready) << "after close()";
    EXPECT_EQ(second.contents().recorded(), 1U);
  }
  // `second` was never closed. Its destructor at the end of the block has let the file go.
  Ledger third = ledger_at(ledger_path);
  EXPECT_EQ(third.open(export_path).kind, Ledger::Opening::Kind::ready) << "after the destructor";
}

// What a stopped run left after its last whole entry is cut away before the next entry:
// said when entries were lost, not when only unused space was. A hole that a power cut left
// before whole entries stays, and is said again at every open; the entries after it are kept.
TEST_F(LedgerTest, WhatAStoppedRunLeftIsCutAwayAndTheNextEntryLandsInItsPlace) {
  const std::string e1 = entry(1, 100);
  const std::string e2 = entry(2, 200);
  const std::size_t chunk = LedgerHandle::kChunk;
  const auto nuls = [](std::size_t count) { return std::string(count, '\0'); };
  const auto tail = [&](std::uint64_t line) {
    return ledger_texts::entries_dropped(ledger_path, {1, {{line, line}}, 1, false});
  };
  const std::string hole = ledger_texts::entries_dropped(ledger_path, {2, {{3, 4}}, 1, true});
  // `kept` is what open() must leave of `bytes`, apart from trailing NULs. `note` is told at that
  // open, `note_later` at the next one, after an entry has been added.
  struct Case {
    const char* name;
    std::string bytes;
    std::string kept;
    std::string note;
    std::string note_later;
    std::uint64_t recorded_later;
  };
  // recorded_later is the entries in `kept` plus the one the test records: 1 + 1 for a tail cut
  // away, 2 + 1 for the hole, 0 + 1 where only a head is left. The tail's note is gone at the
  // second open because the cut removed its cause; the hole is still in the file.
  const std::vector<Case> cases = {
      {"an entry cut short", kHead + e1 + e2.substr(0, 25), kHead + e1, tail(3), "", 2},
      {"a killed run's unused chunk", kHead + e1 + nuls(chunk - kHead.size() - e1.size()),
       kHead + e1, "", "", 2},
      {"an entry cut short in NULs", kHead + e1 + e2.substr(0, 25) + nuls(1000), kHead + e1,
       tail(3), "", 2},
      {"a hole, then an entry", kHead + e1 + nuls(2 * e1.size()) + e2 + nuls(100),
       kHead + e1 + nuls(2 * e1.size()) + e2, hole, hole, 3},
      {"a head cut short in its chunk of NULs", kHead.substr(0, 9) + nuls(chunk - 9), kHead, "",
       "", 1},
      {"an empty file", "", kHead, "", "", 1},
      {"a chunk of NULs where the head is", nuls(chunk), kHead, "", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write("profile/ledger.txt", c.bytes);
    {
      Ledger ledger = ledger_at(ledger_path);
      const Ledger::Opening opening = ledger.open(export_path);
      ASSERT_EQ(opening.kind, Ledger::Opening::Kind::ready) << opening.message;
      EXPECT_EQ(opening.note, c.note);
      std::string data = TempFolder::read(ledger_path).value_or("?");
      // Only the NULs at the end go, those the held file runs on in. NULs inside, such as the
      // hole's, stay and are compared.
      data.erase(data.find_last_not_of('\0') + 1);
      EXPECT_EQ(data, c.kept) << "cut before anything is appended";
      wall = 300;
      EXPECT_TRUE(ledger.record(fingerprint_of(3)));
      EXPECT_TRUE(ledger.close());
    }
    // The new entry starts right where `kept` ends, so no remnant or gap lies between them.
    EXPECT_EQ(TempFolder::read(ledger_path), c.kept + entry(3, 300));

    Ledger again = ledger_at(ledger_path);
    const Ledger::Opening reopened = again.open(export_path);
    EXPECT_EQ(reopened.kind, Ledger::Opening::Kind::ready);
    EXPECT_EQ(reopened.note, c.note_later);
    EXPECT_EQ(again.contents().recorded(), c.recorded_later);
  }
}

#ifndef _WIN32
// A run killed with no close and no flush: every entry recorded is read by the next, which
// cuts the unused rest of the chunk away without a word.
TEST_F(LedgerTest, ARunKilledAfterItsEntriesLosesNone) {
  // More than two chunks.
  constexpr std::uint64_t kEntries = 2 * LedgerHandle::kChunk / ledger_format::kEntrySize + 100;
  // The writer has to be a process of its own, as the test ends it by SIGKILL, which runs no
  // destructor, close or flush.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Ledger ledger = ledger_at(ledger_path);
    // _exit runs no destructors and no exit handlers, so the child does not touch the parent's
    // test objects or go on with the test program. The codes 2 to 4 tell in the parent's message
    // how far it got.
    if (ledger.open(export_path).kind != Ledger::Opening::Kind::ready) ::_exit(2);
    for (std::uint64_t n = 0; n < kEntries; ++n) {
      if (!ledger.record(fingerprint_of(n))) ::_exit(3);
    }
    ::raise(SIGKILL);
    ::_exit(4);
  }
  int status = 0;
  // Waits until the child is gone, and its hold on the ledger with it, before the ledger is opened
  // again.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // An ordinary exit, with any of the codes above, means that the child did not get to the kill,
  // and the checks below would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

  Ledger ledger = ledger_at(ledger_path);
  const Ledger::Opening opening = ledger.open(export_path);
  ASSERT_EQ(opening.kind, Ledger::Opening::Kind::ready) << opening.message;
  // All that is cut away here is unused space, so there is nothing to tell.
  EXPECT_EQ(opening.note, "");
  EXPECT_EQ(ledger.contents().recorded(), kEntries);
  std::uint64_t when = 0;
  EXPECT_TRUE(ledger.contents().take(fingerprint_of(kEntries - 1), when)) << "the last one too";
  // Held, the file runs on in NULs to the end of the chunk that has room for the next entry;
  // let go, it ends at its last entry.
  EXPECT_EQ(std::filesystem::file_size(ledger_path), 3 * LedgerHandle::kChunk);
  EXPECT_TRUE(ledger.close());
  EXPECT_EQ(std::filesystem::file_size(ledger_path),
            kHead.size() + kEntries * ledger_format::kEntrySize);
}
#endif

// Files that are not the ledger's to write: refused, and every byte in the folder stays.
TEST_F(LedgerTest, FilesThatAreNoLedgerAreRefusedAndLeftAsTheyAre) {
  using Kind = Ledger::Opening::Kind;
  // An optional without a value means that the test does not make that file, which is also how a
  // case names a ledger that is not there yet.
  struct Case {
    const char* name;
    std::string ledger;                       // under the folder
    std::optional<std::string> intermediate;  // svcnvt.cvt beside the export, when there
    std::optional<std::string> ledger_bytes;  // the ledger's file, when there
    Kind kind;
    std::string message;  // a part of it
  };
  const std::string spoilt = kHead + entry(1, 1) + "converted on Monday\r\n" + entry(2, 2);
  // The first six are refused for where they are, also when spelt otherwise or when the
  // intermediate file is not there yet. The others are refused for what they hold.
  const std::vector<Case> cases = {
      {"the export", "export.txt", std::nullopt, std::nullopt, Kind::run_file,
       "is the export file itself"},
      {"the export in other case", "EXPORT.txt", std::nullopt, std::nullopt, Kind::run_file,
       "is the export file itself"},
      {"the export by another name", "./export.txt", std::nullopt, std::nullopt, Kind::run_file,
       "is the export file itself"},
      {"the intermediate file in other case", "SVCNVT.CVT", "header\r\n", std::nullopt,
       Kind::run_file, "intermediate file"},
      {"the intermediate file not yet there, in other case", "Svcnvt.cvt", std::nullopt,
       std::nullopt, Kind::run_file, "intermediate file"},
      {"the intermediate file by another name", "./svcnvt.cvt", "header\r\n", std::nullopt,
       Kind::run_file, "intermediate file"},
      {"a file that is no ledger", "notes.txt", std::nullopt, "Dear diary,\r\n", Kind::damaged,
       "cannot be read as a ledger: it does not begin with the head line"},
      {"a ledger spoilt before its end", "ledger.txt", std::nullopt, spoilt, Kind::damaged,
       "is damaged at line 3: the line is 21 bytes long"},
      {"a ledger of another version", "ledger.txt", std::nullopt,
       "Agendra 5 Converter ledger 2\r\n", Kind::damaged, "another version"},
      // What no killed run of this program leaves: more NULs than its first chunk (a disk
      // image), or the start of the head without the NULs of its chunk.
      {"NULs past the first chunk", "disk.img", std::nullopt,
       std::string(static_cast<std::size_t>(LedgerHandle::kChunk) + 1, '\0'), Kind::damaged,
       "cannot be read as a ledger"},
      {"the start of a head alone", "ledger.txt", std::nullopt, kHead.substr(0, 9), Kind::damaged,
       "cannot be read as a ledger"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so that a file of one case is not found by the next.
    const TempFolder own;
    own.write("export.txt", "header\r\n1,\"a\",\"b\"\r\n");
    if (c.intermediate) own.write("svcnvt.cvt", *c.intermediate);
    if (c.ledger_bytes) own.write(c.ledger, *c.ledger_bytes);
    // Taken before the ledger exists, so it also catches a file made and left by a refused open().
    const auto before = snapshot(own);
    // The "./" of some cases stays in the path, so the ledger gets another spelling of the same
    // file, and the message has to quote it as given.
    const std::string path = (own.root() / c.ledger).string();
    Ledger ledger(
        *native, path, [this] { return now; }, [this] { return wall; });
    const Ledger::Opening opening = ledger.open(own.path("export.txt"));
    EXPECT_EQ(opening.kind, c.kind) << opening.message;
    EXPECT_NE(opening.message.find("\"" + path + "\""), std::string::npos) << opening.message;
    EXPECT_NE(opening.message.find(c.message), std::string::npos) << opening.message;
    // After a refusal nothing may be appended either; the snapshot below would show it.
    EXPECT_FALSE(ledger.record(fingerprint_of(1)));
    EXPECT_EQ(snapshot(own), before);
  }
}

TEST_F(LedgerTest, AFailedWriteStopsTheLedgerForGood) {
  FaultFileSystem files(*native);
  // The head and the first entry fit, and the second breaks off after 10 of its 62 bytes.
  files.inject(Fault::write_ledger, kHead.size() + ledger_format::kEntrySize + 10);
  Ledger ledger = ledger_at(ledger_path, &files);
  ASSERT_EQ(ledger.open(export_path).kind, Ledger::Opening::Kind::ready);
  EXPECT_TRUE(ledger.record(fingerprint_of(1)));
  EXPECT_FALSE(ledger.record(fingerprint_of(2)));
  const std::string reason = native->error_text(fakes::kInjectedError);
  // Some platforms end their error texts with a full stop and some do not; failure() has exactly
  // one.
  EXPECT_EQ(ledger.failure(), reason.ends_with(".") ? reason : reason + ".");
  EXPECT_TRUE(ledger.failed());
  // Measured before the fault is lifted: the third record() could write again, so an unchanged
  // size shows that the ledger itself refuses.
  const auto size = std::filesystem::file_size(ledger_path);
  files.inject(Fault::none);
  EXPECT_FALSE(ledger.record(fingerprint_of(3))) << "never true again";
  EXPECT_EQ(std::filesystem::file_size(ledger_path), size) << "nothing written after the failure";
  // close() reports the earlier failure, but it still lets the file go, as the second ledger below
  // can open it.
  EXPECT_FALSE(ledger.close());
  EXPECT_EQ(ledger.recorded_by_this_run(), 1U);

  // What was written in part is a torn last entry for the next run.
  Ledger again = ledger_at(ledger_path);
  const Ledger::Opening opening = again.open(export_path);
  EXPECT_EQ(opening.kind, Ledger::Opening::Kind::ready) << opening.message;
  // The part of the second entry is cut away and told, and only the first entry counts.
  EXPECT_NE(opening.note, "");
  EXPECT_EQ(again.contents().recorded(), 1U);
}

TEST_F(LedgerTest, AFailedFlushStopsTheLedgerToo) {
  // A new ledger flushes its head while it is opened, and with the fault already set that would
  // fail. With the head in place, open() succeeds and the first flush to fail is record()'s.
  folder.write("profile/ledger.txt", kHead);
  FaultFileSystem files(*native);
  files.inject(Fault::flush_ledger);
  Ledger ledger = ledger_at(ledger_path, &files);
  ASSERT_EQ(ledger.open(export_path).kind, Ledger::Opening::Kind::ready);
  EXPECT_TRUE(ledger.record(fingerprint_of(1)));
  // Two seconds after the last flush the next is due, so the second record() writes its entry and
  // then meets the fault.
  now += 2s;
  EXPECT_FALSE(ledger.record(fingerprint_of(2)));
  EXPECT_NE(ledger.failure(), "");
  EXPECT_FALSE(ledger.record(fingerprint_of(3)));
  EXPECT_EQ(ledger.recorded_by_this_run(), 2U) << "the second was written, its flush failed";
}

TEST_F(LedgerTest, FlushesWhenTheLastFlushIsTheIntervalOld) {
  FaultFileSystem files(*native);
  Ledger ledger = ledger_at(ledger_path, &files);
  ASSERT_EQ(ledger.open(export_path).kind, Ledger::Opening::Kind::ready);
  EXPECT_EQ(files.ledger_flushes, 1) << "the new ledger's head";
  const std::chrono::steady_clock::time_point start = now;
  struct Step {
    std::chrono::milliseconds at;
    int flushes;
  };
  // Times count from the opening, whose flush is the first. 1999 ms is too early and 2000 ms is
  // due; the next is then due at 4000 ms, so 3999 ms is too early again. The second entry at 4000
  // ms follows a flush just made and causes none.
  for (const Step& step : {Step{500ms, 1}, Step{1999ms, 1}, Step{2000ms, 2}, Step{2100ms, 2},
                           Step{3999ms, 2}, Step{4000ms, 3}, Step{4000ms, 3}}) {
    now = start + step.at;
    EXPECT_TRUE(ledger.record(fingerprint_of(1)));
    EXPECT_EQ(files.ledger_flushes, step.flushes) << step.at.count() << " ms";
  }
  // The second entry at 4000 ms is still unflushed, which gives close() its reason for the fourth
  // flush.
  EXPECT_TRUE(ledger.close());
  EXPECT_EQ(files.ledger_flushes, 4) << "close() flushes what was written since";
}

TEST_F(LedgerTest, FailedOpensAndCutsAreTold) {
  using Kind = Ledger::Opening::Kind;
  const std::string reason = native->error_text(fakes::kInjectedError);
  {
    FaultFileSystem files(*native);
    files.inject(Fault::open_ledger);
    Ledger ledger = ledger_at(ledger_path, &files);
    const Ledger::Opening opening = ledger.open(export_path);
    EXPECT_EQ(opening.kind, Kind::unwritable);
    EXPECT_NE(opening.message.find(reason), std::string::npos) << opening.message;
  }
  {
    // Ends in four bytes of an entry cut short, so open() has to cut the file, and that cut is
    // made to fail.
    const std::string torn = kHead + entry(1, 1) + "0123";
    folder.write("profile/ledger.txt", torn);
    FaultFileSystem files(*native);
    files.inject(Fault::truncate_ledger);
    Ledger ledger = ledger_at(ledger_path, &files);
    const Ledger::Opening opening = ledger.open(export_path);
    EXPECT_EQ(opening.kind, Kind::unwritable);
    EXPECT_NE(opening.message.find(reason), std::string::npos) << opening.message;
    // An entry written now would land behind the four stray bytes and spoil the line, so the
    // ledger takes none and the file keeps its bytes.
    EXPECT_FALSE(ledger.record(fingerprint_of(2)));
    EXPECT_EQ(TempFolder::read(ledger_path), torn);
  }
  {
    // A ledger made by this open, whose head cannot be written: refused, and no file is left
    // behind (the window's "Convert without it?" answered No writes nothing).
    std::filesystem::remove(ledger_path);
    FaultFileSystem files(*native);
    // Not even the first byte of the head can be written.
    files.inject(Fault::write_ledger, 0);
    Ledger ledger = ledger_at(ledger_path, &files);
    const Ledger::Opening opening = ledger.open(export_path);
    EXPECT_EQ(opening.kind, Kind::unwritable);
    EXPECT_NE(opening.message.find(reason), std::string::npos) << opening.message;
    EXPECT_FALSE(std::filesystem::exists(ledger_path)) << "the file it made is gone";
    // `ledger` is still alive here, so open() itself has closed the file and has not left that to
    // the destructor.
    EXPECT_EQ(files.open_files, 0);
  }
  // Without open() there is no file to write to: record() refuses, and the ledger counts as failed
  // from then on.
  Ledger never_opened = ledger_at(ledger_path);
  EXPECT_FALSE(never_opened.record(fingerprint_of(1)));
  EXPECT_TRUE(never_opened.failed());
}

// The time the ledger gives an entry is the clock's, in whole seconds. CTest runs this once
// more with the clock set to 2263 (`conversion.wall_clock_in_2263`), past where the system
// clock's nanoseconds end.
TEST(WallClock, ReadsTheSecondsItIs) {
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  // The clock that settings have by default, which the fixtures replace with fixed times.
  const std::uint64_t read = RunSettings{}.wall();
  // Allows two seconds either way, for the clock moving on between the two readings. Both are
  // unsigned, so the margin is added: a difference below zero would wrap round to a huge number.
  EXPECT_GE(read + 2, now);
  EXPECT_LE(read, now + 2);
}

TEST_F(LedgerTest, TheRoamingFolderIsTheUsers) {
#ifdef _WIN32
  // The folder belongs to the account running the test, so only its existence can be checked, not
  // its name.
  const std::string roaming = native->roaming_data_folder();
  ASSERT_FALSE(roaming.empty());
  EXPECT_TRUE(std::filesystem::is_directory(roaming)) << roaming;
#else
  // Copies the value, because the pointer from getenv may not outlive the setenv calls below. No
  // value stands for a variable that is not set, as distinct from one set to nothing.
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  };
  // A variable that was not set is removed again, not left as an empty one.
  const auto restore = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };
  // Both are saved before the first change, since the environment is shared with every test that
  // runs later in this process.
  const auto data_home = saved("XDG_DATA_HOME");
  const auto home = saved("HOME");
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  ::setenv("HOME", "/home/user", 1);
  // XDG_DATA_HOME goes before HOME when both are set.
  EXPECT_EQ(native->roaming_data_folder(), "/data/home");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  // A relative XDG_DATA_HOME is passed over, and the folder is made from HOME as if it were not
  // set.
  EXPECT_EQ(native->roaming_data_folder(), "/home/user/.local/share");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  // With neither variable set there is no folder to name, and the answer is an empty string.
  EXPECT_EQ(native->roaming_data_folder(), "");
  // The checks above are EXPECT, not ASSERT, so these two lines are reached even when one of them
  // fails.
  restore("XDG_DATA_HOME", data_home);
  restore("HOME", home);
#endif
}

}  // namespace
}  // namespace conversion
