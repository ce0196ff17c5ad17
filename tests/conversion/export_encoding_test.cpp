#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export_encoding.h"
#include "utf8_check.h"

namespace conversion {
namespace {

// The check of `bytes`, handed in as blocks of `block` bytes.
Utf8Check checked(std::string_view bytes, std::size_t block) {
  Utf8Check check;
  for (std::size_t at = 0; at < bytes.size(); at += block) check.add(bytes.substr(at, block));
  check.finish();
  return check;
}

TEST(ExportMarkTest, OnlyTheThreeMarksCount) {
  struct Case {
    std::string_view bytes;
    ExportMark mark;
  };
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF\"Private\"", ExportMark::utf8},
      {"\xFF\xFE\"\0", ExportMark::utf16_little_endian},
      {"\xFE\xFF\0\"", ExportMark::utf16_big_endian},
      {"\xFF\xFE", ExportMark::utf16_little_endian},
      {"\"Private\"", ExportMark::none},
      {"\xEF\xBB", ExportMark::none},  // a file cut inside the mark
      {"\xFE\"", ExportMark::none},
      {"\xBB\xEF\xBF", ExportMark::none},
      {"", ExportMark::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(mark_of(c.bytes), c.mark);
  }
}

// Every case is checked whole and cut into blocks of every smaller size: a sequence may span
// any block boundary.
TEST(Utf8CheckTest, FindsTheFirstFaultWhereverTheBlocksEnd) {
  struct Case {
    std::string_view bytes;
    std::optional<std::uint64_t> fault;
    bool multibyte;
  };
  const std::vector<Case> cases = {
      {"plain ASCII, longer than one word of eight", std::nullopt, false},
      {"", std::nullopt, false},
      {"M\xC3\xBCnchen", std::nullopt, true},
      {"5 \xE2\x82\xAC and \xF0\x9F\x99\x82", std::nullopt, true},         // three and four bytes
      {"\xEF\xBB\xBF", std::nullopt, true},                                // the mark itself
      {"\xED\x9F\xBF \xEE\x80\x80 \xF4\x8F\xBF\xBF", std::nullopt, true},  // next to the gaps
      {"M\xFCnchen", 1, false},                                            // a Western letter
      {"ab\xFE", 2, false},  // the pre-pass's line break marker
      {"ab\xFF", 2, false},
      {"\xC3\xBC then \xFE", 8, true},  // valid up to the marker
      {"x\xC0\x80", 1, false},          // an overlong form
      {"x\xE0\x9F\xBF", 1, false},      // overlong in three bytes
      {"x\xED\xA0\x80", 1, false},      // a surrogate
      {"x\xF4\x90\x80\x80", 1, false},  // above U+10FFFF
      {"x\xF5\x80\x80\x80", 1, false},
      {"x\x80", 1, false},              // a continuation without a lead
      {"\xC3\xBCx\xE2\x82", 3, true},   // cut off by the end
      {"\xE2\x82x\xC3\xBC", 0, false},  // the fault stops the check
  };
  for (const Case& c : cases) {
    for (std::size_t block = 1; block <= std::max<std::size_t>(c.bytes.size(), 1); ++block) {
      SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)) + " in blocks of " +
                   std::to_string(block));
      const Utf8Check check = checked(c.bytes, block);
      EXPECT_EQ(check.fault(), c.fault);
      EXPECT_EQ(check.has_multibyte(), c.multibyte);
      EXPECT_EQ(check.looks_like_utf8(), !c.fault && c.multibyte);
    }
  }
}

TEST(Utf8CheckTest, TheExampleIsTheTextAroundTheFirstCharacterOfMoreThanOneByte) {
  const std::string reach(Utf8Check::kExampleReach, 'a');
  struct Case {
    std::string bytes;
    std::string example;
  };
  const std::vector<Case> cases = {
      {"1,\"Meeting in M\xC3\xBCnchen\r\n, S\xC3\xA3o Paulo\"", "M\xC3\xBCnchen"},
      {"\xC3\xBC", "\xC3\xBC"},
      {"x,\"Caf\xC3\xA9\"", "Caf\xC3\xA9"},
      // Cut to the reach each side, never inside a character.
      {"b" + reach + "\xC3\xBC" + reach + "c", reach + "\xC3\xBC" + reach},
      {"\xC3\xA4" + std::string(Utf8Check::kExampleReach - 1, 'a') + "\xE2\x82\xAC" + reach,
       "\xC3\xA4" + std::string(Utf8Check::kExampleReach - 1, 'a')},
      {std::string(Utf8Check::kExampleReach - 1, 'a') + "\xE2\x82\xAC\xE2\x82\xAC",
       std::string(Utf8Check::kExampleReach - 1, 'a') + "\xE2\x82\xAC\xE2\x82\xAC"},
      {"\xE2\x82\xAC" + std::string(Utf8Check::kExampleReach - 1, 'a') + "\xE2\x82\xAC",
       "\xE2\x82\xAC" + std::string(Utf8Check::kExampleReach - 1, 'a')},
  };
  for (const Case& c : cases) {
    for (std::size_t block = 1; block <= c.bytes.size(); ++block) {
      SCOPED_TRACE(testing::PrintToString(c.bytes) + " in blocks of " + std::to_string(block));
      EXPECT_EQ(checked(c.bytes, block).example(), c.example);
    }
  }
}

TEST(ExportEncodingTextTest, TheWarningShowsTheExampleAsItWillArrive) {
  EXPECT_EQ(western_ansi_to_utf8("M\xC3\xBCnchen"), "M\xC3\x83\xC2\xBCnchen");      // MÃ¼nchen
  EXPECT_EQ(western_ansi_to_utf8("\xE2\x82\xAC"), "\xC3\xA2\xE2\x80\x9A\xC2\xAC");  // â‚¬
  EXPECT_EQ(western_ansi_to_utf8(std::string_view("\x81\x9F\0", 3)),
            std::string_view("\xC2\x81\xC5\xB8\0", 5));
  const std::string warning = looks_like_utf8_warning("M\xC3\xBCnchen");
  EXPECT_NE(warning.find("\"M\xC3\xBCnchen\" -> \"M\xC3\x83\xC2\xBCnchen\""), std::string::npos)
      << warning;
}

}  // namespace
}  // namespace conversion
