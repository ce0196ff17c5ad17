// The pre-pass copy from file to file: every block size, reads cut short, failures.
#include "fold_copy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "export_generator.h"
#include "fakes/fault_file_system.h"
#include "fakes/temp_folder.h"
#include "format_reference.h"

namespace conversion {
namespace {

using fakes::Fault;
using fakes::FaultFileSystem;
using fakes::TempFolder;

// Reads of the export give at most `longest` bytes, as a pipe or a network file may.
class ShortReadFileSystem : public FaultFileSystem {
 public:
  // Both constructors take the inner file system by reference, so it must outlive this object.
  ShortReadFileSystem(FileSystem& inner, std::size_t longest)
      : FaultFileSystem(inner), longest_(longest) {}
  OpenResult open_export(const std::string& name) override {
    OpenResult opened = FaultFileSystem::open_export(name);
    // Only a successful open is wrapped; a failed one goes back unchanged, with no file to read.
    // The wrapper goes around the handle that the base class returns.
    if (opened.file) opened.file = std::make_unique<ShortReads>(std::move(opened.file), longest_);
    return opened;
  }

 private:
  class ShortReads : public FileHandle {
   public:
    ShortReads(std::unique_ptr<FileHandle> inner, std::size_t longest)
        : inner_(std::move(inner)), longest_(longest) {}
    IoResult read(std::span<char> buffer) override {
      // The minimum is needed because first() requires a count no larger than the span. With a
      // limit of 63, a 1000-byte buffer is offered as 63 bytes and a 10-byte buffer stays at 10.
      return inner_->read(buffer.first(std::min(buffer.size(), longest_)));
    }
    IoResult write(std::span<const char> bytes) override { return inner_->write(bytes); }
    OsError close() override { return inner_->close(); }

   private:
    std::unique_ptr<FileHandle> inner_;
    std::size_t longest_;
  };
  std::size_t longest_;
};

// GoogleTest builds a new fixture for each test, so folder and result start fresh there; the loops
// inside one test share them from round to round.
class FoldCopyTest : public ::testing::Test {
 protected:
  // Copies export.txt to svcnvt.cvt; returns the intermediate file's bytes.
  std::string copy(FileSystem& files, std::size_t block_size) {
    // Without this, a failure recorded in one round of a test's loop would still be there in the
    // next.
    result.clear();
    ExportFile in(files, result);
    IntermediateOutFile out(files, result);
    in.open(folder.path("export.txt"));
    out.create(folder.path("svcnvt.cvt"));
    copy_folded(in, out, block_size);
    // Closed before the file is read back below, so that the comparison sees the finished output.
    out.close();
    in.close();
    return TempFolder::read(folder.path("svcnvt.cvt")).value_or("<none>");
  }

  static std::string folded(const std::string& bytes) {
    FoldState state;
    return reference::fold(bytes, state);
  }

  std::unique_ptr<FileSystem> native = make_native_file_system();
  TempFolder folder;
  StickyFileResult result;
};

// A quoted text may span any block edge and any edge of the pages written.
TEST_F(FoldCopyTest, EveryBlockSizeGivesTheFoldedBytes) {
  const std::string bytes = testdata::generate_export(5, 150);
  // The data must cross several 4096-byte edges, or the large block sizes below would prove
  // little.
  ASSERT_GT(bytes.size(), 3 * 4096U);
  folder.write("export.txt", bytes);
  const std::string expected = folded(bytes);
  // Sizes one below and one above 4096 and 8192 move the block edges steadily against those
  // boundaries.
  std::vector<std::size_t> sizes = {4095, 4096, 4097, 8191, 8193, kFoldCopyBlockSize};
  for (std::size_t size = 1; size <= 130; ++size) sizes.push_back(size);
  for (const std::size_t block_size : sizes) {
    ASSERT_EQ(copy(*native, block_size), expected) << "blocks of " << block_size;
    ASSERT_FALSE(result.pending());
  }
}

TEST_F(FoldCopyTest, ReadsCutShortGiveTheFoldedBytes) {
  const std::string bytes = testdata::generate_export(6, 150);
  folder.write("export.txt", bytes);
  // A read that gives less than was asked for must not be taken for the end of the export.
  for (const std::size_t longest : {1U, 63U, 4097U}) {
    ShortReadFileSystem files(*native, longest);
    EXPECT_EQ(copy(files, kFoldCopyBlockSize), folded(bytes)) << "reads of " << longest;
  }
}

// What was read before a failed read is all written, and nothing twice.
TEST_F(FoldCopyTest, AFailedReadEndsTheCopyAfterWhatWasRead) {
  const std::string bytes = testdata::generate_export(7, 150);
  folder.write("export.txt", bytes);
  // With blocks of 1000 bytes the failure comes at once, inside the first block, 96 bytes into the
  // fifth, and exactly after the ninth.
  for (const std::size_t readable : {0U, 100U, 4096U, 9000U}) {
    FaultFileSystem files(*native);
    files.inject(Fault::read_export, readable);
    EXPECT_EQ(copy(files, 1000), folded(bytes.substr(0, readable))) << readable;
    ASSERT_TRUE(result.pending());
    EXPECT_EQ(result.latest()->operation, FileOperation::read_export);
  }
}

TEST_F(FoldCopyTest, AFailedWriteIsRecordedAndTheExportIsStillReadToItsEnd) {
  const std::string bytes = testdata::generate_export(8, 150);
  folder.write("export.txt", bytes);
  FaultFileSystem files(*native);
  files.inject(Fault::write_intermediate, 5000);
  const std::string written = copy(files, 1000);
  // The limit counts folded bytes, not bytes of the export, so the text is folded first and then
  // cut.
  EXPECT_EQ(written, folded(bytes).substr(0, 5000));
  const auto failure = result.take();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->operation, FileOperation::write_intermediate);
}

}  // namespace
}  // namespace conversion
