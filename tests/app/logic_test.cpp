/*
 * Checks the form's layout arithmetic and the instruction text by calling the functions of
 * layout.h and instructions.h with fixed numbers, so no window is opened. The layout tests start
 * from the design sizes at a 13 px text height and follow them through scaling, adding the window
 * frame and placing the form on the screen. The last test splits the instruction text into lines
 * and checks their number, their wording and how they end.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "instructions.h"
#include "layout.h"

namespace app {
// Readable failures.
std::ostream& operator<<(std::ostream& out, const Extent& e) {
  return out << e.width << " x " << e.height;
}
// Stays in namespace app beside its type, because GoogleTest finds it through argument-dependent
// lookup. It prints two corners, not a corner and a size.
std::ostream& operator<<(std::ostream& out, const ScreenRect& r) {
  return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
}  // namespace app

namespace {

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

// The halves 0.5 and -0.5 go to 1 and -1. In the last case the product is 6,000,000,000, beyond a
// 32-bit int although the quotient fits, so the multiplication needs a wider type.
TEST(Layout, MulDivRoundsHalfAwayFromZero) {
  EXPECT_EQ(app::mul_div(1, 1, 2), 1);
  EXPECT_EQ(app::mul_div(-1, 1, 2), -1);
  EXPECT_EQ(app::mul_div(3, 1, 4), 1);
  EXPECT_EQ(app::mul_div(2'000'000'000, 3, 4), 1'500'000'000);  // no overflow on the way
}

// Half the free space, rounded down: (1024 - 477) / 2 = 273.5 gives 273. A window of 477 on a
// screen of 400 would start at -38 and is held at 0.
TEST(Layout, CentredNeverLeftOfOrAboveTheScreen) {
  EXPECT_EQ(app::centred_origin(1024, 477), 273);
  EXPECT_EQ(app::centred_origin(768, 276), 246);
  EXPECT_EQ(app::centred_origin(400, 477), 0);
}

TEST(Layout, ClientAreaScalesWithTheControlsSoTheirMarginsDo) {
  // At the design text height the window keeps its outer size, whatever the frame.
  EXPECT_EQ(app::form_outer_size(13, {8, 27}), (app::Extent{477, 276}));
  // A wider frame does not add to the size here: 469 + 16 would be 485, yet the form stays 477
  // wide.
  EXPECT_EQ(app::form_outer_size(13, {16, 39}), (app::Extent{477, 276}));
  // For example, at 15 px the client width is 469 * 15 / 13 = 541.15, so 541, and the frame's 8 is
  // added unscaled.
  struct Case {
    int text_height;
    app::Extent frame;
    app::Extent outer;
  };
  // Client 469 x 249 at 13 px, scaled by text_height / 13 and rounded, plus the frame.
  const std::vector<Case> cases{
      {15, {8, 32}, {541 + 8, 287 + 32}},
      {19, {10, 38}, {685 + 10, 364 + 38}},
      {24, {10, 47}, {866 + 10, 460 + 47}},
      {11, {8, 27}, {397 + 8, 211 + 27}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::form_outer_size(c.text_height, c.frame), c.outer) << c.text_height;
    // The memo's and the Convert button's margins to the right and bottom edges scale too.
    const app::Extent client = app::client_size_for(c.text_height);
    const auto memo =
        app::scale_to_text_height(app::layout_of(app::Control::Memo1).design, c.text_height);
    const auto convert =
        app::scale_to_text_height(app::layout_of(app::Control::Button1).design, c.text_height);
    // The design margins are 469 - 457 = 12 and 249 - 233 = 16. The tolerance of 1.0 is there
    // because client size, position and control size are rounded separately: at 24 px the right
    // margin is 866 - (74 + 770) = 22, against 22.15.
    const double ratio = c.text_height / 13.0;
    EXPECT_NEAR(client.width - (memo.left + memo.width), 12 * ratio, 1.0) << c.text_height;
    EXPECT_NEAR(client.height - (convert.top + convert.height), 16 * ratio, 1.0) << c.text_height;
  }
}

TEST(Layout, ControlsReachToTheMemosAndConvertButtonsFarEdges) {
  EXPECT_EQ(app::controls_extent(13), (app::Extent{457, 233}));
  EXPECT_EQ(app::controls_extent(24), (app::Extent{74 + 770, 384 + 46}));
}

// 19 / 13 = 1.46 stays at 1 and 20 / 13 = 1.54 becomes 2. At 6 px the ratio 0.46 would round to 0,
// which would leave no picture, so 1 is the least.
TEST(Layout, PictureGrowsByTheRoundedWholeRatio) {
  const std::vector<std::pair<int, int>> cases{
      // text height, factor
      {13, 1}, {15, 1}, {19, 1}, {20, 2}, {24, 2}, {32, 2}, {33, 3}, {11, 1}, {6, 1}};
  for (const auto& [height, factor] : cases) {
    EXPECT_EQ(app::glyph_scale_for(height), factor) << height;
  }
}

TEST(Layout, PlacedCentredOnTheScreenAndKeptInsideTheWorkArea) {
  struct Case {
    const char* what;
    app::Extent outer;
    app::Extent screen;
    app::ScreenRect work_area;
    app::ScreenRect placed;
  };
  // The form is centred on the whole screen first, then moved into the work area, and cut only
  // where it is larger. With a height of 700 the centred top is 34 and the bottom 734, so a work
  // area ending at 728 moves the top to 28.
  const std::vector<Case> cases{
      {"design size, whole screen free",
       {477, 276},
       {1024, 768},
       {0, 0, 1024, 768},
       {273, 246, 750, 522}},
      {"task bar below, window clear of it",
       {477, 276},
       {1024, 768},
       {0, 0, 1024, 728},
       {273, 246, 750, 522}},
      {"scaled, fits", {876, 507}, {1024, 768}, {0, 0, 1024, 768}, {74, 130, 950, 637}},
      {"centred would reach under the task bar",
       {876, 700},
       {1024, 768},
       {0, 0, 1024, 728},
       {74, 28, 950, 728}},
      {"task bar above", {876, 700}, {1024, 768}, {0, 60, 1024, 768}, {74, 60, 950, 760}},
      {"task bar left", {1000, 507}, {1024, 768}, {60, 0, 1024, 768}, {60, 130, 1024, 637}},
      {"wider than the work area: clamped",
       {1309, 745},
       {1024, 768},
       {0, 0, 1024, 768},
       {0, 11, 1024, 756}},
      {"larger both ways, task bar below",
       {1309, 800},
       {1024, 768},
       {0, 0, 1024, 728},
       {0, 0, 1024, 728}},
      {"larger than a work area off the origin",
       {900, 900},
       {800, 600},
       {40, 30, 800, 600},
       {40, 30, 800, 600}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::place_form(c.outer, c.screen, c.work_area), c.placed) << c.what;
  }
}

TEST(Instructions, TenLinesWithTheSupportAddressOnTheSeventh) {
  const std::string text = app::instructions_text("help@example.test");
  // Looks at the first line break only. A text without any break fails too, since npos + 1 wraps
  // round to 0.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end in CR LF";
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline splits at LF and leaves the CR, which would make the blank line compare unequal to
    // "".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // An ASSERT, since the checks below index up to lines[9].
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "1) Export appointments from Agendra to a Text (ascii delimited) file.");
  EXPECT_EQ(lines[1], "   (use default settings and field mappings)");
  EXPECT_EQ(lines[4], "4) Click Convert.");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "For questions or suggestions email help@example.test");
  EXPECT_EQ(lines[8], "offered free of charge to users migrating to Solvane.");
  EXPECT_NE(lines[9].find("source code"), std::string::npos);
  // Needs a check of its own: getline gives ten lines with or without a final line end.
  EXPECT_EQ(text.substr(text.size() - 1), ".") << "no line end after the last line";
}

}  // namespace
