/*
 * Checks the wording of durations and of the one-line progress report against tables of inputs and
 * exact texts, so a change in rounding or punctuation fails the case that shows it.
 */
#include "progress_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

TEST(ProgressText, Durations) {
  struct Case {
    double seconds;
    bool tenths;
    std::string text;
  };
  // The rounded value picks the form: 59.94 rounds to 59.9 and stays in seconds, while 59.96 would
  // read 60.0 and so becomes 1:00.
  const std::vector<Case> cases = {
      {0, true, "0.0 s"},      {0.04, true, "0.0 s"}, {12.34, true, "12.3 s"},
      {59.94, true, "59.9 s"}, {59.96, true, "1:00"}, {125, true, "2:05"},
      {3725, true, "1:02:05"}, {12.4, false, "12 s"}, {59.4, false, "59 s"},
      {59.6, false, "1:00"},   {-3, true, "0.0 s"},   {360000, false, "100:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(duration_text(Seconds(c.seconds), c.tenths), c.text) << c.seconds;
  }
}

TEST(ProgressText, ShareReadPostedRateAndTimeLeft) {
  // A header of 100 bytes, then 1000 bytes of appointments.
  const conversion::ImportProgress start{100, 1100, 0, 0};
  struct Case {
    conversion::ImportProgress now;
    std::uint64_t posted;
    double seconds;
    std::string line;
  };
  // Shares are cut, not rounded: 350 of 1100 is 31.8, shown as 31. Time left comes from bytes
  // since the start: 250 in 4 s leaves 750, so 12 s.
  const std::vector<Case> cases = {
      {start, 0, 0, "9% read, 0 appointments posted"},
      {{350, 1100, 10, 1},
       10,
       4,
       "31% read, 10 appointments posted, 2.5 per second, about 12 s left"},
      {{600, 1100, 20, 1},
       20,
       100,
       "54% read, 20 appointments posted, 0.2 per second, about 1:40 left"},
      {{1100, 1100, 40, 2},
       40,
       8,
       "100% read, 40 appointments posted, 5.0 per second, about 0 s left"},
      {{0, 0, 0, 0}, 0, 1, "100% read, 0 appointments posted, 0.0 per second"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_line({start, c.now, c.posted, Seconds(c.seconds)}), c.line);
  }
}

}  // namespace
}  // namespace cli
