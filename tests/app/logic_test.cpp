#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "full_stop.h"
#include "instructions.h"
#include "layout.h"

namespace {

TEST(FullStop, AppendedOnlyAfterACharacterAboveTheFullStop) {
  struct Case {
    std::string message;
    std::string shown;
  };
  const std::vector<Case> cases{
      {"", ""},
      {"Disk full", "Disk full."},
      {"Error 42", "Error 42."},
      {"Really?", "Really?."},
      {"Field:", "Field:."},
      {"Done.", "Done."},
      {"Stop!", "Stop!"},
      {"(see above)", "(see above)"},
      {"a,", "a,"},
      {"a-", "a-"},
      {"trailing ", "trailing "},
      {"line\r\n", "line\r\n"},
      {"slash/", "slash/."},            // '/' is 47, just above '.'
      {"umlaut \xE4", "umlaut \xE4."},  // an 8-bit character counts unsigned
  };
  for (const auto& c : cases) EXPECT_EQ(app::with_full_stop(c.message), c.shown) << c.message;
}

TEST(Layout, DesignTextHeightKeepsTheTable) {
  for (const auto& entry : app::form_layout) {
    EXPECT_EQ(app::scale_to_text_height(entry.design, app::design_text_height), entry.design)
        << entry.name;
  }
}

TEST(Layout, OtherTextHeightsScaleByTheRatioRounded) {
  // 16 px text (8 pt at 120 dpi): 16/13 of every coordinate, rounded to the nearest.
  EXPECT_EQ(app::scale_to_text_height(app::layout_of(app::Control::Memo1).design, 16),
            (app::ControlRect{49, 79, 513, 159}));
  EXPECT_EQ(app::scale_to_text_height(app::layout_of(app::Control::Button1).design, 16),
            (app::ControlRect{59, 256, 425, 31}));
  // Smaller text shrinks it: 11 px.
  EXPECT_EQ(app::scale_to_text_height(app::layout_of(app::Control::Edit1).design, 11),
            (app::ControlRect{34, 27, 292, 18}));
}

TEST(Layout, MulDivRoundsHalfAwayFromZero) {
  EXPECT_EQ(app::mul_div(1, 1, 2), 1);
  EXPECT_EQ(app::mul_div(-1, 1, 2), -1);
  EXPECT_EQ(app::mul_div(3, 1, 4), 1);
  EXPECT_EQ(app::mul_div(2'000'000'000, 3, 4), 1'500'000'000);  // no overflow on the way
}

TEST(Layout, CentredNeverLeftOfOrAboveTheScreen) {
  EXPECT_EQ(app::centred_origin(1024, 477), 273);
  EXPECT_EQ(app::centred_origin(768, 276), 246);
  EXPECT_EQ(app::centred_origin(400, 477), 0);
}

TEST(Instructions, TenLinesWithTheSupportAddressOnTheSeventh) {
  const std::string text = app::instructions_text("help@example.test");
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end in CR LF";
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "1) Export appointments from Agendra to a Text (ascii delimited) file.");
  EXPECT_EQ(lines[1], "   (use default settings and field mappings)");
  EXPECT_EQ(lines[4], "4) Click Convert.");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "For questions or suggestions email help@example.test");
  EXPECT_EQ(lines[8], "offered free of charge to users migrating to Solvane.");
  EXPECT_NE(lines[9].find("source code"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 1), ".") << "no line end after the last line";
}

}  // namespace
