/*
 * Runs the native file system, and the run's file wrappers over it, against real files in a
 * temporary folder that each test has to itself. What was written is mostly checked through
 * TempFolder::read, a separate open that does not depend on the handle under test. The ledger
 * tests look at the file both while it is held, when it is padded to whole chunks, and after it is
 * let go, when it must end at the last append. The wrapper tests share one sticky result, so the
 * order of failing calls and of reading the result matters. Some tests are built only for POSIX or
 * only for Windows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/temp_folder.h"
#include "file_system.h"
#include "intermediate_path.h"
#include "run_files.h"
#include "sticky_file_result.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace conversion {
namespace {

using fakes::TempFolder;

// Multiplying by 7 alone would repeat every 256 bytes; the step added every 251 bytes breaks that.
// Byte 0 is 0, byte 256 is 1 and byte 65,536 is 5, so a block written twice or at the wrong offset
// does not go unnoticed.
std::string patterned_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

std::string read_all(FileHandle& file, std::size_t block_size) {
  std::string bytes;
  std::vector<char> block(block_size);
  for (;;) {
    const IoResult got = file.read(block);
    EXPECT_EQ(got.error, 0U);
    // A count of 0 without an error is the end of the file. An error ends the loop too, with the
    // failure already recorded, so a broken handle cannot keep it running. Only got.count
    // characters of the block are taken, because a short read leaves older bytes behind them.
    if (got.count == 0 || got.error != 0) return bytes;
    bytes.append(block.data(), got.count);
  }
}

class NativeFileSystemTest : public ::testing::Test {
 protected:
  std::unique_ptr<FileSystem> files = make_native_file_system();
  // As a member of the fixture it outlives the handles a test keeps in local variables. They are
  // closed before the folder is removed, which matters on Windows, where an open file can block
  // its own removal.
  TempFolder folder;
};

TEST_F(NativeFileSystemTest, OpeningAMissingFileFailsWithTheSystemsReason) {
  const std::string missing = folder.path("missing.txt");
  // Both ways of opening for reading must fail alike, with no handle, a code other than 0, and a
  // text for that code.
  for (const OpenResult& opened :
       {files->open_export(missing), files->open_intermediate(missing)}) {
    EXPECT_EQ(opened.file, nullptr);
    EXPECT_NE(opened.error, 0U);
    EXPECT_FALSE(files->error_text(opened.error).empty());
  }
  EXPECT_FALSE(std::filesystem::exists(missing)) << "opening must never create the file";
}

// A plain POSIX open for reading succeeds on a folder, so a refusal here does not come from the
// system by itself.
TEST_F(NativeFileSystemTest, AFolderIsNotAFile) {
  const OpenResult opened = files->open_export(folder.root().string());
  EXPECT_EQ(opened.file, nullptr);
  EXPECT_NE(opened.error, 0U);
}

TEST_F(NativeFileSystemTest, CreatingEmptiesAnExistingFile) {
  folder.write("svcnvt.cvt", "the previous run's content");
  OpenResult created = files->create_intermediate(folder.path("svcnvt.cvt"));
  ASSERT_NE(created.file, nullptr) << files->error_text(created.error);
  EXPECT_EQ(read_all(*created.file, 64), "") << "created for reading too, and empty";
  EXPECT_EQ(created.file->close(), 0U);
  // An unreadable file would give an empty optional, which is not equal to "", so this also shows
  // that the file is still there.
  EXPECT_EQ(TempFolder::read(folder.path("svcnvt.cvt")), "");
}

TEST_F(NativeFileSystemTest, BlocksWrittenAreReadBackWhateverTheBlockSizes) {
  // These 196,731 bytes go out as three blocks of 50,000 and one of 46,731. They are read back
  // once in blocks of 1000 and once in blocks of 64 KB, both of which end on a short block.
  const std::string bytes = patterned_bytes(3 * 64 * 1024 + 123);
  OpenResult created = files->create_intermediate(folder.path("svcnvt.cvt"));
  ASSERT_NE(created.file, nullptr);
  for (std::size_t at = 0; at < bytes.size(); at += 50'000) {
    const std::span<const char> block(bytes.data() + at,
                                      std::min<std::size_t>(50'000, bytes.size() - at));
    const IoResult put = created.file->write(block);
    ASSERT_EQ(put.error, 0U);
    // One call must take the whole block; the loop does not write a remainder again.
    ASSERT_EQ(put.count, block.size());
  }
  ASSERT_EQ(created.file->close(), 0U);

  for (const std::size_t block_size : {std::size_t{1000}, std::size_t{64 * 1024}}) {
    OpenResult opened = files->open_intermediate(folder.path("svcnvt.cvt"));
    ASSERT_NE(opened.file, nullptr);
    EXPECT_EQ(read_all(*opened.file, block_size), bytes) << "blocks of " << block_size;
  }
}

TEST_F(NativeFileSystemTest, TheExportIsOpenedForReadingOnly) {
  folder.write("export.txt", "header\r\n");
  OpenResult opened = files->open_export(folder.path("export.txt"));
  ASSERT_NE(opened.file, nullptr);
  const std::string bytes = "overwritten";
  const IoResult put = opened.file->write(bytes);
  // The handle itself must refuse the write, with an error and a count of 0. The file is read
  // again below to show that nothing reached it.
  EXPECT_NE(put.error, 0U);
  EXPECT_EQ(put.count, 0U);
  EXPECT_EQ(opened.file->close(), 0U);
  EXPECT_EQ(TempFolder::read(folder.path("export.txt")), "header\r\n");
}

TEST_F(NativeFileSystemTest, SameFileIsToldByIdentityNotByName) {
  folder.write("data/export.txt", "one");
  // Holds the same bytes as the export, so a comparison by content would wrongly call the two the
  // same file.
  folder.write("data/other.txt", "one");
  OpenResult opened = files->open_export(folder.path("data/export.txt"));
  ASSERT_NE(opened.file, nullptr);

  // Joining paths does not resolve the "..", so this is a different spelling of the same file.
  const std::string detour = (folder.root() / "data" / ".." / "data" / "export.txt").string();
  EXPECT_TRUE(files->is_same_file(*opened.file, folder.path("data/export.txt")));
  EXPECT_TRUE(files->is_same_file(*opened.file, detour));
  EXPECT_FALSE(files->is_same_file(*opened.file, folder.path("data/other.txt")));
  // A name that leads to no file is simply not the same file.
  EXPECT_FALSE(files->is_same_file(*opened.file, folder.path("data/missing.txt")));

  std::error_code link_error;
  std::filesystem::create_hard_link(folder.root() / "data" / "export.txt",
                                    folder.root() / "data" / "link.txt", link_error);
  // Not every file system has hard links. Where none can be made, this one check is left out and
  // the test still passes.
  if (!link_error) {
    EXPECT_TRUE(files->is_same_file(*opened.file, folder.path("data/link.txt")));
  }
}

// The ledger's file while it is held: `data`, then NULs to the end of a chunk.
void expect_held(const std::string& path, const std::string& data) {
  const std::optional<std::string> bytes = TempFolder::read(path);
  // An ASSERT in a helper leaves only the helper, so the calling test goes on after a file that
  // cannot be read.
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->size() % LedgerHandle::kChunk, 0U) << "grown a chunk at a time";
  EXPECT_GE(bytes->size(), data.size());
  // Compared inside EXPECT_TRUE, so that a mismatch prints the short message and not the whole
  // content of the file.
  EXPECT_TRUE(bytes->compare(0, data.size(), data) == 0) << "the bytes appended, in place";
  // The search starts at the logical end. When the data fills its last chunk exactly there is
  // nothing left to search, and npos is still the right answer.
  EXPECT_EQ(bytes->find_first_not_of('\0', data.size()), std::string::npos)
      << "NULs after the logical end";
}

// An unreadable file gives "?", which no test here expects, so the comparison fails instead of the
// helper throwing.
std::string file_bytes(const std::string& path) { return TempFolder::read(path).value_or("?"); }

TEST_F(NativeFileSystemTest, LedgerAppendsCrossChunksAndCloseCutsTheRestAway) {
  const std::string path = folder.path("ledger.txt");
  // Pieces that end short of a chunk's end, on it, one past it, and one larger than a chunk.
  constexpr auto kChunk = static_cast<std::size_t>(LedgerHandle::kChunk);
  const std::string bytes = patterned_bytes(3 * kChunk + 5000);
  // Each number is the total length after one append, so they must increase. The second piece
  // stops one byte short of the chunk, the next two are single bytes that fill it and open the
  // second chunk, and the fifth is kChunk + 12,344 bytes long.
  const std::vector<std::size_t> ends = {62,         kChunk - 1,          kChunk,
                                         kChunk + 1, 2 * kChunk + 12'345, bytes.size()};
  {
    LedgerOpenResult opened = files->open_ledger(path);
    ASSERT_NE(opened.file, nullptr) << files->error_text(opened.error);
    EXPECT_TRUE(opened.created);
    std::size_t at = 0;
    for (const std::size_t end : ends) {
      const IoResult put = opened.file->write(std::span(bytes.data() + at, end - at));
      ASSERT_EQ(put.error, 0U);
      ASSERT_EQ(put.count, end - at);
      at = end;
      SCOPED_TRACE("after " + std::to_string(end) + " bytes");
      // Read through a separate open while the ledger is still held, so each append has to be
      // visible to others at once, before any flush or close.
      expect_held(path, bytes.substr(0, end));
    }
    EXPECT_EQ(opened.file->flush(), 0U);
    EXPECT_EQ(opened.file->close(), 0U);
  }
  EXPECT_EQ(file_bytes(path), bytes) << "closed: the file ends where the appends did";

  // Opened again: read from the start, then appended to at its end.
  LedgerOpenResult again = files->open_ledger(path);
  ASSERT_NE(again.file, nullptr);
  EXPECT_FALSE(again.created);
  // The size reported is the logical one, without padding, because close() has cut the file to
  // what was appended.
  EXPECT_EQ(again.size, bytes.size());
  EXPECT_EQ(read_all(*again.file, 64 * 1024), bytes);
  // No position is set first: a write goes to the end of the data, whatever has been read before
  // it.
  ASSERT_EQ(again.file->write(std::string_view("more")).count, 4U);
  expect_held(path, bytes + "more");
  again.file.reset();  // let go without close(): cut all the same
  EXPECT_EQ(file_bytes(path), bytes + "more");
}

TEST_F(NativeFileSystemTest, LedgerTruncateSetsWhereTheNextAppendGoes) {
  const std::string path = folder.path("ledger.txt");
  const std::string bytes = patterned_bytes(70'000);
  LedgerOpenResult opened = files->open_ledger(path);
  ASSERT_NE(opened.file, nullptr);
  ASSERT_EQ(opened.file->write(bytes).count, bytes.size());
  // Windows refuses to shorten a file while a view of it is mapped, so the ledger cannot simply
  // cut the file with its view in place.
  ASSERT_EQ(opened.file->truncate(100), 0U) << "with a view mapped";
  // After truncate the file is exactly 100 bytes long, not a whole chunk. The next write starts at
  // byte 100 and grows the file to a full chunk again, which expect_held checks.
  EXPECT_EQ(file_bytes(path), bytes.substr(0, 100)) << "cut at once";
  ASSERT_EQ(opened.file->write(std::string_view("abc")).count, 3U);
  expect_held(path, bytes.substr(0, 100) + "abc");
  ASSERT_EQ(opened.file->truncate(0), 0U);
  EXPECT_EQ(file_bytes(path), "");
  // After a cut to 0 the ledger is as good as new: the next append starts at the first byte.
  ASSERT_EQ(opened.file->write(std::string_view("xyz")).count, 3U);
  EXPECT_EQ(opened.file->close(), 0U);
  EXPECT_EQ(file_bytes(path), "xyz");
}

#ifndef _WIN32
// The pages appended to are the system's: a writer killed with no close and no flush has
// lost none of them.
TEST_F(NativeFileSystemTest, ALedgerWriterKilledLosesNothingAppended) {
  const std::string path = folder.path("ledger.txt");
  const std::string bytes =
      patterned_bytes(static_cast<std::size_t>(2 * LedgerHandle::kChunk) + 777);
  // The child ends only through _exit or the signal. A normal return would run the fixture's
  // clean-up in the child and remove the folder that the parent still needs.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LedgerOpenResult opened = files->open_ledger(path);
    // A check that failed in the child would be lost with it, so the child reports by exit code.
    // The parent prints the status when the child did not end by the signal.
    if (opened.file == nullptr) ::_exit(2);
    for (std::size_t at = 0; at < bytes.size(); at += 62) {
      const std::size_t count = std::min<std::size_t>(62, bytes.size() - at);
      if (opened.file->write(std::span(bytes.data() + at, count)).count != count) ::_exit(3);
    }
    ::raise(SIGKILL);
    ::_exit(4);
  }
  int status = 0;
  // Waits for the child to be gone before the file is read, so that no append is still under way.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  // Nobody has cut the file, so it must still have its padding of NULs after the last byte
  // appended.
  expect_held(path, bytes);
}
#endif

// Two runs in one folder share one work file: a second hold must fail, while the holding
// run's own opens of the file go on as if there were no hold.
TEST_F(NativeFileSystemTest, AWorkFileIsHeldAgainstASecondHoldOnly) {
  const std::string path = folder.path("svcnvt.cvt");
  WorkFileHoldResult first = files->hold_work_file(path);
  ASSERT_NE(first.hold, nullptr) << files->error_text(first.error);
  // Says whether this hold made the file. That decides later whether remove_file() may take it
  // away.
  EXPECT_TRUE(first.created);
  EXPECT_EQ(TempFolder::read(path), "") << "made, empty";

  const WorkFileHoldResult second = files->hold_work_file(path);
  EXPECT_EQ(second.hold, nullptr);
  // Tells a file held by another run from other failures; the test below shows a failed hold that
  // leaves it false.
  EXPECT_TRUE(second.in_use);
  EXPECT_FALSE(second.created);

  // Written and read while the first hold is still in place, in the order a run does it. A lock
  // that also stopped ordinary opens would fail here.
  OpenResult written = files->create_intermediate(path);
  ASSERT_NE(written.file, nullptr) << files->error_text(written.error);
  EXPECT_EQ(written.file->write(std::string_view("folded bytes")).error, 0U);
  EXPECT_EQ(written.file->close(), 0U);
  OpenResult read = files->open_intermediate(path);
  ASSERT_NE(read.file, nullptr) << files->error_text(read.error);
  EXPECT_EQ(read_all(*read.file, 64), "folded bytes");
  EXPECT_EQ(read.file->close(), 0U);

  first.hold->remove_file();
  EXPECT_EQ(TempFolder::read(path), "folded bytes") << "a written file is never removed";
  // Letting the holder go must free the file at once. The next hold then succeeds and finds the
  // file already there, so it does not count as having made it.
  first.hold.reset();
  WorkFileHoldResult again = files->hold_work_file(path);
  ASSERT_NE(again.hold, nullptr) << "let go with its holder";
  EXPECT_FALSE(again.created);
}

TEST_F(NativeFileSystemTest, AWorkFileThatTheHoldMadeIsRemovedUnwritten) {
  const std::string path = folder.path("svcnvt.cvt");
  WorkFileHoldResult held = files->hold_work_file(path);
  ASSERT_NE(held.hold, nullptr) << files->error_text(held.error);
  // The hold made this file and nothing was written to it, so it may go. It is looked for only
  // after the hold itself has been let go.
  held.hold->remove_file();
  held.hold.reset();
  EXPECT_FALSE(std::filesystem::exists(path));

  // The hold makes the file but not a folder for it, so a missing folder is an error with a code
  // of its own.
  const WorkFileHoldResult nowhere = files->hold_work_file(folder.path("missing/svcnvt.cvt"));
  EXPECT_EQ(nowhere.hold, nullptr);
  EXPECT_FALSE(nowhere.in_use) << "a folder that is not there is no other run";
  EXPECT_NE(nowhere.error, 0U);
}

TEST_F(NativeFileSystemTest, ProgramPathIsTheRunningProgramsFullName) {
  const std::string program = files->program_path();
  ASSERT_FALSE(program.empty());
  EXPECT_TRUE(std::filesystem::path(program).is_absolute()) << program;
  EXPECT_TRUE(std::filesystem::is_regular_file(program)) << program;
}

TEST_F(NativeFileSystemTest, PathSyntaxIsThePlatforms) {
#ifdef _WIN32
  EXPECT_TRUE(files->path_syntax().windows);
  // In a double-byte code page the second byte of a character can equal a backslash. Code that
  // cuts a path needs this test to tell it from a separator.
  EXPECT_NE(files->path_syntax().is_lead_byte, nullptr);
#else
  EXPECT_FALSE(files->path_syntax().windows);
#endif
}

// The run's file wrappers over the native side: the failures they record, and the name cut.
class RunFilesTest : public NativeFileSystemTest {
 protected:
  // Shared by all the wrappers of a test. latest() gives the most recent failure, while take()
  // gives the first one since the result was last emptied, and empties it.
  StickyFileResult result;
};

TEST_F(RunFilesTest, AFileThatIsNotOpenRecordsEveryOperationAndReadsAsTheEnd) {
  ExportFile in_file(*files, result);
  std::vector<char> block(16);
  // The count of 0 is also what the end of a file gives, so a copy loop ends by itself and the
  // failure is found in the result.
  EXPECT_EQ(in_file.read(block), 0U);
  ASSERT_TRUE(result.pending());
  EXPECT_EQ(result.latest()->operation, FileOperation::read_export);
  EXPECT_EQ(result.latest()->cause, FailureCause::not_open);
  in_file.close();
  EXPECT_EQ(result.latest()->operation, FileOperation::close_export);

  IntermediateOutFile out_file(*files, result);
  out_file.write(std::string("x"));
  EXPECT_EQ(result.latest()->operation, FileOperation::write_intermediate);

  IntermediateInFile import(*files, result);
  EXPECT_EQ(import.read_line(), "");
  EXPECT_EQ(result.latest()->operation, FileOperation::read_intermediate);
  // Cleared so that the next check proves that eof() itself records a failure. After it, close()
  // becomes the latest failure while the one from eof() stays the first, which is what take() must
  // return at the end.
  result.clear();
  EXPECT_TRUE(import.eof());
  EXPECT_TRUE(result.pending());
  import.close();
  EXPECT_EQ(result.latest()->operation, FileOperation::close_read_intermediate);

  EXPECT_EQ(result.take()->operation, FileOperation::read_intermediate)
      << "reading gives the first failure since the last reading";
  EXPECT_FALSE(result.pending());
}

TEST_F(RunFilesTest, FailedOpensRecordTheSystemsCodeAndTheName) {
  const std::string missing = folder.path("missing.txt");
  ExportFile in_file(*files, result);
  in_file.open(missing);
  EXPECT_FALSE(in_file.is_open());
  // Taking empties the result, so each take() further down gives the failure of the open just
  // before it.
  const auto failure = result.take();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->operation, FileOperation::open_export);
  EXPECT_EQ(failure->cause, FailureCause::system_error);
  EXPECT_NE(failure->error, 0U);
  EXPECT_EQ(failure->path, missing);

  IntermediateInFile import(*files, result);
  import.open(missing);
  EXPECT_EQ(result.take()->operation, FileOperation::open_intermediate);

  IntermediateOutFile out_file(*files, result);
  out_file.create(folder.path("no-such-folder/svcnvt.cvt"));
  EXPECT_EQ(result.take()->operation, FileOperation::create_intermediate);
}

TEST_F(RunFilesTest, SuccessLeavesTheResultAlone) {
  folder.write("export.txt", "head\r\nline\r\n");
  ExportFile in_file(*files, result);
  in_file.open(folder.path("export.txt"));
  // Four bytes at a time, so the 12 bytes of the file need several reads before the count of 0
  // that ends the loop.
  std::vector<char> block(4);
  std::string copied;
  while (const std::size_t count = in_file.read(block)) copied.append(block.data(), count);
  in_file.close();
  EXPECT_EQ(copied, "head\r\nline\r\n");

  IntermediateInFile import(*files, result);
  import.open(folder.path("export.txt"));
  EXPECT_EQ(import.read_line(), "head");
  // Still false after the first line, then true right after the last one: the closing "\r\n" does
  // not promise another line.
  EXPECT_FALSE(import.eof());
  EXPECT_EQ(import.read_line(), "line");
  EXPECT_TRUE(import.eof());
  import.close();
  EXPECT_FALSE(result.pending());
}

// A name that fills the system's limit exactly: a folder chain plus a file name padded out.
std::string name_of_length(const TempFolder& folder, std::size_t length) {
  std::filesystem::path dir = folder.root();
  while (dir.string().size() + 1 + 60 < length) dir /= std::string(50, 'd');
  std::filesystem::create_directories(dir);
  // The loop stops once at most 60 characters are left for the file name. From a root of 40
  // characters and a length of 259, four folders of 51 characters with their separators give 244,
  // which leaves 14 for the name. The root must be shorter than the length asked for, or this
  // subtraction wraps around.
  const std::size_t file_length = length - dir.string().size() - 1;
  return (dir / std::string(file_length, 'f')).string();
}

TEST_F(RunFilesTest, NamesAreCutAfter259Characters) {
  const std::string name = name_of_length(folder, kMaxFileNameLength);
  ASSERT_EQ(name.size(), 259U);
  { std::ofstream(name, std::ios::binary) << "head\r\n"; }
  // No file has this longer name, so the opens below can only succeed if the name is cut.
  const std::string too_long = name + "-and-what-follows";

  ExportFile in_file(*files, result);
  in_file.open(too_long);
  EXPECT_TRUE(in_file.is_open());
  // The wrapper reports the name it really used, not the one it was given.
  EXPECT_EQ(in_file.path(), name);
  IntermediateInFile import(*files, result);
  import.open(too_long);
  EXPECT_EQ(import.read_line(), "head");
  import.close();
  in_file.close();
  IntermediateOutFile out_file(*files, result);
  // Comes last because it empties the file that the import has just read. If the name were not
  // cut, the file would still hold its "head" line.
  out_file.create(too_long);
  out_file.close();
  EXPECT_FALSE(result.pending());
  EXPECT_EQ(TempFolder::read(name), "") << "the create went to the cut name";
}

#ifdef _WIN32

// What only the Win32 side can show: sharing modes, read-only files and drive-relative names.
class Win32FileSystemTest : public NativeFileSystemTest {};

// Another program's handle on a file, closed at the end of the test.
struct OtherProgramsHandle {
  HANDLE handle;
  // Windows applies sharing modes to each handle, not to each process, so a handle opened by the
  // test itself stands in the way just as another program's would. OPEN_EXISTING means that the
  // file must be there first. A failed open gives INVALID_HANDLE_VALUE, not null, which is why the
  // tests and the destructor compare with that.
  OtherProgramsHandle(const std::string& name, DWORD access, DWORD sharing)
      : handle(::CreateFileA(name.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~OtherProgramsHandle() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  // A copy would close the same handle twice.
  OtherProgramsHandle(const OtherProgramsHandle&) = delete;
  OtherProgramsHandle& operator=(const OtherProgramsHandle&) = delete;
};

TEST_F(Win32FileSystemTest, AReadOnlyExportOpens) {
  folder.write("export.txt", "header\r\n");
  const std::string name = folder.path("export.txt");
  ASSERT_TRUE(::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));
  OpenResult opened = files->open_export(name);
  EXPECT_NE(opened.file, nullptr) << files->error_text(opened.error);
  // The handle goes before the attribute is put back to normal, which leaves an ordinary file for
  // the folder's removal.
  opened.file.reset();
  ::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The export is opened for reading only, so only a holder that denies reading stops it.
TEST_F(Win32FileSystemTest, AnExportHeldByAnotherProgramOpensUnlessReadingIsDenied) {
  struct Case {
    std::string name;
    DWORD access;
    DWORD sharing;
    bool opens;
  };
  // Sharing has to agree both ways: the other handle must allow reading, and the export's own open
  // must allow what the other handle already does. The second case writes and shares only reading,
  // so it opens only because the export's open shares writing. The last two leave out
  // FILE_SHARE_READ and so stop it.
  const std::vector<Case> cases = {
      {"reads, shares reading only", GENERIC_READ, FILE_SHARE_READ, true},
      {"writes, shares reading only", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, true},
      {"writes, shares both", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
       true},
      {"reads, shares nothing", GENERIC_READ, 0, false},
      {"writes, shares writing only", GENERIC_WRITE, FILE_SHARE_WRITE, false},
  };
  folder.write("export.txt", "header\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew in each round and closed at its end, so one case does not block the next.
    const OtherProgramsHandle other(folder.path("export.txt"), c.access, c.sharing);
    ASSERT_NE(other.handle, INVALID_HANDLE_VALUE);
    const OpenResult opened = files->open_export(folder.path("export.txt"));
    EXPECT_EQ(opened.file != nullptr, c.opens);
    EXPECT_EQ(opened.error, c.opens ? 0U : static_cast<OsError>(ERROR_SHARING_VIOLATION));
  }
}

TEST_F(Win32FileSystemTest, TheImportRefusesAnIntermediateFileThatIsBeingWritten) {
  folder.write("svcnvt.cvt", "header\r\n");
  // The writer shares both reading and writing, so it stands in nobody's way. The refusal comes
  // from the import's own open, which does not accept a file that somebody is writing.
  const OtherProgramsHandle writer(folder.path("svcnvt.cvt"), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(writer.handle, INVALID_HANDLE_VALUE);
  const OpenResult opened = files->open_intermediate(folder.path("svcnvt.cvt"));
  EXPECT_EQ(opened.file, nullptr);
  EXPECT_EQ(opened.error, static_cast<OsError>(ERROR_SHARING_VIOLATION));
}

// A ledger that cannot be opened for a sharing conflict is another conversion's only when that
// conversion's mark is locked: a backup or a scanner that holds the file is told apart.
TEST_F(Win32FileSystemTest, ALedgerHeldByAnotherProgramIsNotAnotherConversion) {
  const std::string path = folder.path("appointments.ledger");
  LedgerOpenResult first = files->open_ledger(path);
  ASSERT_NE(first.file, nullptr) << files->error_text(first.error);
  // The first handle is this program's own ledger, still open, so the second open must report
  // another conversion and not a foreign holder.
  const LedgerOpenResult second = files->open_ledger(path);
  EXPECT_EQ(second.file, nullptr);
  EXPECT_TRUE(second.in_use);
  EXPECT_FALSE(second.held_elsewhere);
  // Let go before the loop, or the mark of this conversion would still be locked and hide the
  // difference. The file stays, which the OPEN_EXISTING handles below rely on.
  first.file.reset();

  // Neither mode shares writing, which the ledger's open needs, so both lead to the same sharing
  // violation.
  for (const DWORD sharing : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
    SCOPED_TRACE(sharing);
    const OtherProgramsHandle backup(path, GENERIC_READ | GENERIC_WRITE, sharing);
    ASSERT_NE(backup.handle, INVALID_HANDLE_VALUE);
    const LedgerOpenResult held = files->open_ledger(path);
    EXPECT_EQ(held.file, nullptr);
    EXPECT_FALSE(held.in_use);
    EXPECT_TRUE(held.held_elsewhere);
    EXPECT_EQ(held.error, static_cast<OsError>(ERROR_SHARING_VIOLATION));
  }
}

TEST_F(Win32FileSystemTest, ErrorTextsAreTheSystemsWithoutALineEnd) {
  const std::string text = files->error_text(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  // The system's own message texts end in a line break, which has to be cut off before they are
  // put into a sentence.
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
  // A code for which the system has no text falls back to its decimal number, here 3735928559.
  EXPECT_EQ(files->error_text(0xDEADBEEF), "System error " + std::to_string(0xDEADBEEFU));
}

// Restores the current folder after a test that changes it.
class CurrentFolder {
 public:
  // The old folder is noted in the initializer, before the body changes it. The current folder
  // belongs to the whole process, so a test that left it changed would affect those that follow.
  explicit CurrentFolder(const std::filesystem::path& folder)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // Runs while the temporary folder still exists, because the test's local variables go before the
  // fixture's members. Windows would not remove a folder that is still the current one.
  ~CurrentFolder() { std::filesystem::current_path(previous_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// The intermediate file lands where the path rule puts it, for the name forms a drive has.
TEST_F(Win32FileSystemTest, TheIntermediateFileLandsWhereThePathRuleSays) {
  ASSERT_EQ(folder.root().string().substr(1, 2), ":\\") << "the temp folder lies on a drive";
  const std::string drive = folder.root().string().substr(0, 2);  // "C:"
  folder.write("Data/export.txt", "header\r\n");
  const CurrentFolder current(folder.root());

  struct Case {
    std::string export_name;
    std::filesystem::path lands_at;
  };
  // A name with a folder part puts the file beside the export, even when the part is relative, as
  // in C:Data\export.txt. A name without one, with or without the drive, puts it in the root of
  // the drive and not in the current folder. Those last two cases need the right to create files
  // in that root.
  const std::vector<Case> cases = {
      {folder.path("Data\\export.txt"), folder.root() / "Data" / "svcnvt.cvt"},
      {"Data\\export.txt", folder.root() / "Data" / "svcnvt.cvt"},
      {drive + "Data\\export.txt", folder.root() / "Data" / "svcnvt.cvt"},
      {drive + "export.txt", drive + "\\svcnvt.cvt"},
      {"export.txt", drive + "\\svcnvt.cvt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.export_name);
    std::error_code ignored;
    // Takes away what an earlier case or run left there, so that the check below can only find the
    // file this round has made.
    std::filesystem::remove(c.lands_at, ignored);
    OpenResult created =
        files->create_intermediate(intermediate_path(c.export_name, files->path_syntax()));
    ASSERT_NE(created.file, nullptr) << files->error_text(created.error);
    // Closed before the removal below, which could otherwise fail and leave a file in the root of
    // the drive, where the temporary folder's clean-up does not reach.
    created.file->close();
    EXPECT_TRUE(std::filesystem::exists(c.lands_at));
    std::filesystem::remove(c.lands_at, ignored);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.root() / "svcnvt.cvt"))
      << "never in the current folder of a drive";
}

#endif  // _WIN32

}  // namespace
}  // namespace conversion
