// Exports of 100 MB through the real window, with the stand-in's journal off and its tally
// on: the server receives as many appointments, and as many characters in their texts, as the
// preview predicts, and the export is left as it was. The files are made in the build tree for
// the test and deleted after it.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_process.h"
#include "e2e_paths.h"
#include "export_maker.h"
#include "window_probe.h"

namespace e2e {
namespace {

constexpr std::uint64_t export_size = 100ULL << 20;
constexpr DWORD conversion_limit_ms = 10 * 60 * 1000;

class SizeTest : public testing::Test {
 protected:
  void TearDown() override {
    SetEnvironmentVariableA("A5_STANDIN_TALLY", nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Converts the export through the window with no journal; the run ends idle and silent.
  void convert(const MadeExport& made) {
    const std::uint64_t digest = file_digest(export_);
    SetEnvironmentVariableA("A5_STANDIN_TALLY", tally_.c_str());
    {
      AppProcess app("", {}, std::nullopt, folder_ + "\\appointments.ledger");
      set_text(app.window().Edit1, export_);
      Press convert(app.window().Button1, conversion_limit_ms);
      ASSERT_TRUE(convert.finished()) << "the run ended";
      EXPECT_EQ(find_window(app.id(), "#32770"), nullptr) << "no message of any kind";
      EXPECT_EQ(text_of(app.window().Button1), "&Convert");
      EXPECT_EQ(app.close(), std::optional<DWORD>(0));
    }
    EXPECT_EQ(read_file(tally_), "appointments=" + std::to_string(made.appointments) +
                                     " characters=" + std::to_string(made.characters) + "\n");
    EXPECT_EQ(file_digest(export_), digest) << "the export is unchanged";
  }

  std::string folder_ =
      fresh_work_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string export_ = folder_ + "\\export.txt";
  std::string tally_ = folder_ + "\\tally.txt";
};

TEST_F(SizeTest, AnExportOf100MegabytesConvertsEveryAppointment) {
  const MadeExport made = make_export(export_, export_size, 20260315);
  ASSERT_GT(made.appointments, 500000u);
  convert(made);
}

TEST_F(SizeTest, ASingleLineOf100MegabytesIsOneAppointment) {
  const MadeExport made = make_one_line_export(export_, export_size);
  convert(made);
}

}  // namespace
}  // namespace e2e
