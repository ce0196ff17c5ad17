// Exports past 4 GiB: offsets and byte counts that a 32-bit size_t cannot hold. The bytes of
// the export are made up as they are read, so no disk is needed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_run.h"
#include "fakes/made_up_file_system.h"
#include "fakes/recording_host.h"
#include "fold.h"
#include "groupware.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "fakes/temp_folder.h"
#include "file_system.h"
#include "line_reader.h"
#include "run_files.h"
#include "sticky_file_result.h"
#endif

namespace conversion {
namespace {

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// An appointment line of the export, CR LF included, `length` bytes long: column 5 holds a
// line break, and a long column 8 takes the kernel's and the reader's fast stretches.
std::string export_line(std::string_view subject, std::size_t length) {
  std::string line = "1,\"alpha\",\"2001-06-04 14:00\",\"2001-06-04 15:30\",\"";
  line.append(subject).append("\r\nRoom 4\",\"beta\",\"gamma\",0");
  line.append(length - line.size() - 2, '.');
  return line + "\r\n";
}

// The same line as the pre-pass leaves it.
std::string folded_line(std::string_view subject, std::size_t length) {
  std::string line = export_line(subject, length);
  line.replace(line.find("\r\nRoom"), 2, 1, kLineBreakMarker);
  return line;
}

// Takes every appointment; counts those of the long stretch and keeps the others.
class TallyingGroupware : public Groupware {
 public:
  void CreateSession() override {}
  void Login() override {}
  void OpenCalendar() override {}
  void PostToSV(fieldtyp& record) override {
    const bool of_the_stretch = record.subject == "Review" &&
                                record.bodytext == "Review\r\nRoom 4" &&
                                record.enddate == "06/04/2001 15:30" && !record.flag8;
    if (of_the_stretch && others.empty()) {
      ++stretch;
    } else {
      others.push_back(record);
    }
  }
  void Release() noexcept override {}

  std::uint64_t stretch = 0;
  std::vector<fieldtyp> others;
};

// A whole conversion of an export of 4 GiB and 4 MiB: the run's own pre-pass from file to file,
// its import line by line and its byte and line counts, on a 32-bit build too.
TEST(BeyondFourGiB, AConversionPastFourGiBCountsEveryByteAndLine) {
  constexpr std::size_t kLineLength = 64 * 1024;
  const std::string header = "\"personal\",\"text2\",\"text\",\"flag8\"\r\n";
  const std::uint64_t copies = kFourGiB / kLineLength + 64;
  // Past 4 GiB: a record, a blank line that is passed over, the last record, then a Ctrl-Z and
  // bytes that are never read.
  const std::string far_side =
      export_line("Past 4 GiB", 100) + "\r\n" + export_line("The last", 300);
  const std::string folded_far_side =
      folded_line("Past 4 GiB", 100) + "\r\n" + folded_line("The last", 300);
  const std::string after_ctrl_z = "\x1anever read\r\n";
  fakes::MadeUpFileSystem files(
      fakes::RepeatedParts(
          {{header}, {export_line("Review", kLineLength), copies}, {far_side + after_ctrl_z}}),
      fakes::RepeatedParts({{header},
                            {folded_line("Review", kLineLength), copies},
                            {folded_far_side + after_ctrl_z}}));
  fakes::RecordingHost host("/made-up/export.txt");
  TallyingGroupware groupware;
  ConversionRun run(host, groupware, files);

  run.Button1Click();

  EXPECT_EQ(host.errors(), std::vector<std::string>{});
  // The pre-pass read the export whole and wrote every byte of the intermediate file right:
  // each record lost the LF of its line break.
  const std::uint64_t export_size =
      header.size() + copies * kLineLength + far_side.size() + after_ctrl_z.size();
  const std::uint64_t folded_size = export_size - copies - 2;
  // Read twice: once by the check before the session, once by the pre-pass.
  EXPECT_EQ(files.export_read, 2 * export_size);
  const ExportFindings& found = run.outcome().findings;
  EXPECT_EQ(found.bytes_after_ctrl_z, after_ctrl_z.size() - 1);
  EXPECT_EQ(found.lines, copies + 2);
  EXPECT_EQ(found.misshapen, 0U);
  // The header, two export lines for each record, the blank line, then the Ctrl-Z's own.
  EXPECT_EQ(found.ctrl_z_line, 1 + 2 * (copies + 2) + 1 + 1);
  EXPECT_FALSE(files.first_wrong_byte.has_value()) << *files.first_wrong_byte;
  EXPECT_EQ(files.intermediate_written, folded_size);
  EXPECT_GT(folded_size, kFourGiB);

  // The import's counts after each line: its bytes, line ends included, and its records.
  ASSERT_EQ(host.progress.size(), copies + 4);
  ImportProgress expected{.bytes_read = header.size(), .bytes_total = folded_size};
  EXPECT_EQ(host.progress.front(), expected);
  const std::uint64_t line_size = kLineLength - 1;
  for (std::uint64_t i = 1; i <= copies; ++i) {
    expected.bytes_read += line_size;
    ++expected.appointments;
    ASSERT_EQ(host.progress[i], expected) << "after line " << i;
  }
  ASSERT_GT(expected.bytes_read, kFourGiB);
  expected.bytes_read += folded_line("Past 4 GiB", 100).size();
  ++expected.appointments;
  EXPECT_EQ(host.progress[copies + 1], expected);
  expected.bytes_read += 2;
  ++expected.lines_passed_over;
  EXPECT_EQ(host.progress[copies + 2], expected);
  expected.bytes_read += folded_line("The last", 300).size();
  ++expected.appointments;
  EXPECT_EQ(host.progress.back(), expected);
  EXPECT_EQ(expected.bytes_read, folded_size - after_ctrl_z.size());

  // Every record reached the groupware whole, those past 4 GiB too.
  EXPECT_EQ(groupware.stretch, copies);
  ASSERT_EQ(groupware.others.size(), 2U);
  for (const auto& [record, subject] :
       {std::pair{groupware.others[0], "Past 4 GiB"}, std::pair{groupware.others[1], "The last"}}) {
    EXPECT_EQ(record.subject, subject);
    EXPECT_EQ(record.bodytext, std::string(subject) + "\r\nRoom 4");
    EXPECT_EQ(record.enddate, "06/04/2001 15:30");
    EXPECT_FALSE(record.flag8);
  }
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
