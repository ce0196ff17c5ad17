/*
 * Runs with_full_stop over a table of messages: one is appended only when the last byte, taken as
 * unsigned, is greater than '.', which is 46. So '?' (63) gains one and '-' (45) does not.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "full_stop.h"

namespace {

TEST(FullStop, AppendedOnlyAfterACharacterAboveTheFullStop) {
  struct Case {
    std::string message;
    std::string shown;
  };
  // The empty message has no last character to test and stays empty.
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
  for (const auto& c : cases) EXPECT_EQ(conversion::with_full_stop(c.message), c.shown) << c.message;
}

}  // namespace
