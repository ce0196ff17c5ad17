// Exports past 4 GiB: offsets and byte counts that a 32-bit size_t cannot hold. The bytes of
// the export are made up as they are read, so no disk is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "byte_source.h"
#include "fields.h"
#include "fold.h"
#include "line_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "fakes/temp_folder.h"
#include "file_system.h"
#include "run_files.h"
#include "sticky_file_result.h"
#endif

namespace conversion {
namespace {

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
// Big reads keep the emulated 32-bit run short.
constexpr std::size_t kBlockSize = 4 * 1024 * 1024;

// An export made of parts, each repeated, handed out as it is read.
class MadeUpExport final : public ByteSource {
 public:
  struct Part {
    std::string bytes;
    std::uint64_t copies = 1;
  };

  explicit MadeUpExport(std::vector<Part> parts) : parts_(std::move(parts)) {}

  IoResult read(std::span<char> buffer) override {
    std::size_t count = 0;
    while (count < buffer.size() && part_ < parts_.size()) {
      const Part& part = parts_[part_];
      const std::size_t piece = std::min(buffer.size() - count, part.bytes.size() - offset_);
      std::memcpy(buffer.data() + count, part.bytes.data() + offset_, piece);
      count += piece;
      offset_ += piece;
      if (offset_ == part.bytes.size()) {
        offset_ = 0;
        if (++copy_ == part.copies) {
          copy_ = 0;
          ++part_;
        }
      }
    }
    handed_out_ += count;
    return {count, 0};
  }

  std::uint64_t handed_out() const { return handed_out_; }

 private:
  std::vector<Part> parts_;
  std::size_t part_ = 0;
  std::uint64_t copy_ = 0;
  std::size_t offset_ = 0;
  std::uint64_t handed_out_ = 0;
};

// The pre-pass between the export and the reader, block by block as the run copies, without
// the intermediate file. Sums the kernel's counts.
class FoldingSource final : public ByteSource {
 public:
  explicit FoldingSource(ByteSource& export_bytes) : export_(export_bytes), block_(kBlockSize) {}

  IoResult read(std::span<char> buffer) override {
    for (;;) {
      const std::size_t wanted = std::min(block_.size(), buffer.size());
      const IoResult got = export_.read(std::span<char>(block_.data(), wanted));
      if (got.count == 0 || got.error != 0) return got;
      const std::size_t written =
          fold_line_breaks(std::string_view(block_.data(), got.count), buffer.data(), state_);
      written_ += written;
      if (written > 0) return {written, 0};
    }
  }

  std::uint64_t written() const { return written_; }
  bool inside_quotes() const { return state_.inside_quotes; }

 private:
  ByteSource& export_;
  std::vector<char> block_;
  FoldState state_;
  std::uint64_t written_ = 0;
};

// An appointment line of the export, CR LF included, `length` bytes long: column 5 holds a
// line break, and a long column 8 takes the kernel's and the reader's fast stretches.
std::string export_line(std::string_view subject, std::size_t length) {
  std::string line = "1,\"alpha\",\"2001-06-04 14:00\",\"2001-06-04 15:30\",\"";
  line.append(subject).append("\r\nRoom 4\",\"beta\",\"gamma\",0");
  line.append(length - line.size() - 2, '.');
  return line + "\r\n";
}

// The same line as the pre-pass leaves it, without its line end.
std::string folded_line(std::string_view subject, std::size_t length) {
  std::string line = export_line(subject, length);
  line.replace(line.find("\r\nRoom"), 2, 1, kLineBreakMarker);
  line.resize(line.size() - 2);
  return line;
}

TEST(BeyondFourGiB, AnExportPastFourGiBFoldsAndReadsLineByLine) {
  constexpr std::size_t kLineLength = 64 * 1024;
  const std::string header = "\"personal\",\"text2\",\"text\",\"flag8\"\r\n";
  // 4 MiB past the limit, then two records, a Ctrl-Z and bytes that are never read.
  const std::uint64_t copies = kFourGiB / kLineLength + 64;
  const std::string far_side = export_line("Past 4 GiB", 100) + export_line("The last", 300);
  const std::string after_ctrl_z = "\x1anever read\r\n";
  MadeUpExport export_bytes(
      {{header}, {export_line("Review", kLineLength), copies}, {far_side + after_ctrl_z}});
  FoldingSource folded(export_bytes);
  LineReader reader(folded, kBlockSize);

  EXPECT_EQ(reader.read_line(), header.substr(0, header.size() - 2));
  const std::string expected_line = folded_line("Review", kLineLength);
  std::uint64_t start = header.size();
  for (std::uint64_t i = 0; i < copies; ++i) {
    ASSERT_EQ(reader.bytes_consumed(), start) << "line " << i;
    const std::string line = reader.read_line();
    const std::uint64_t end = start + expected_line.size() + 2;
    // Whole lines now and then and where a 32-bit count, signed or not, would wrap; else the
    // line's start.
    if (i % 512 == 0 || (start >> 31) != (end >> 31)) {
      ASSERT_EQ(line, expected_line) << "line " << i;
    } else {
      ASSERT_EQ(line.size(), expected_line.size()) << "line " << i;
      ASSERT_EQ(line.compare(0, 64, expected_line, 0, 64), 0) << "line " << i;
    }
    start = end;
  }
  ASSERT_GT(start, kFourGiB);

  for (const auto& [subject, length] :
       {std::pair<const char*, std::size_t>{"Past 4 GiB", 100}, {"The last", 300}}) {
    ASSERT_FALSE(reader.eof());
    EXPECT_EQ(reader.bytes_consumed(), start);
    std::string line = reader.read_line();
    EXPECT_EQ(line, folded_line(subject, length));
    start += line.size() + 2;
    fieldtyp record;
    GetFields(line, record);
    EXPECT_EQ(record.subject, subject);
    EXPECT_EQ(record.bodytext, std::string(subject) + "\r\nRoom 4");
    EXPECT_EQ(record.enddate, "06/04/2001 15:30");
    EXPECT_FALSE(record.flag8);
  }
  EXPECT_TRUE(reader.eof());
  EXPECT_TRUE(reader.stopped_at_ctrl_z());
  EXPECT_EQ(reader.bytes_consumed(), start);
  EXPECT_EQ(reader.take_error(), 0U);

  // Every byte went through the pre-pass; each record lost the LF of its line break.
  std::vector<char> rest(kBlockSize);
  while (folded.read(rest).count != 0) {
  }
  const std::uint64_t export_size =
      header.size() + copies * kLineLength + far_side.size() + after_ctrl_z.size();
  EXPECT_EQ(export_bytes.handed_out(), export_size);
  EXPECT_EQ(folded.written(), export_size - copies - 2);
  EXPECT_FALSE(folded.inside_quotes());
}

#ifndef _WIN32
// A real file past 4 GiB, sparse so that it takes no room, opens for the run and is found to be
// itself (reading it through is left to the test above: 4 GiB of zeros cost seconds of system
// time).
TEST(BeyondFourGiB, AFilePastFourGiBOpensAndIsKnownAsItself) {
  const fakes::TempFolder folder;
  const std::string name = folder.path("export.txt");
  const std::string tail = "the far side\r\n";
  const std::uint64_t tail_at = kFourGiB + 4096;
  {
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    const bool made = ::ftruncate(descriptor, static_cast<off_t>(tail_at)) == 0 &&
                      ::pwrite(descriptor, tail.data(), tail.size(), static_cast<off_t>(tail_at)) ==
                          static_cast<ssize_t>(tail.size());
    struct stat status {};
    const bool stated = ::fstat(descriptor, &status) == 0;
    ::close(descriptor);
    ASSERT_TRUE(made && stated);
    ASSERT_EQ(static_cast<std::uint64_t>(status.st_size), tail_at + tail.size());
    if (status.st_blocks > 2048) GTEST_SKIP() << "this file system keeps no sparse files";
  }
  folder.write("other.txt", "other");

  const std::unique_ptr<FileSystem> files = make_native_file_system();
  StickyFileResult result;
  ExportFile export_file(*files, result);
  export_file.open(name);
  ASSERT_TRUE(export_file.is_open()) << files->error_text(result.take().value().error);
  EXPECT_TRUE(files->is_same_file(*export_file.handle(), name));
  EXPECT_FALSE(files->is_same_file(*export_file.handle(), folder.path("other.txt")));
  std::vector<char> block(LineReader::kDefaultBlockSize);
  EXPECT_EQ(export_file.read(block), block.size());
  export_file.close();
  EXPECT_FALSE(result.take().has_value());
}
#endif

}  // namespace
}  // namespace conversion
