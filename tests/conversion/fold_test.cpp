/*
 * Checks fold_line_breaks, which copies text while turning each CR inside quotes into one 0xFE
 * marker and dropping each LF there. A table of small cases is folded whole, in blocks of every
 * size and split in two at every position; FoldState carries the open-quote flag from call to
 * call. The same table is run through the byte-by-byte model, which then supplies the expected
 * output for long random input.
 */
#include "fold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "format_reference.h"

namespace conversion {
namespace {

using namespace std::string_literals;

// Folds `in` in blocks of the given size, carrying the state from block to block.
std::string fold_in_blocks(std::string_view in, std::size_t block_size, FoldState& state) {
  // Folding never lengthens the text, since a byte gives at most one byte, so the input's size is
  // room enough for all blocks together.
  std::string out(in.size(), '\0');
  std::size_t written = 0;
  // The block size must be at least 1, or the loop would not advance. substr cuts the last block
  // to what is left.
  for (std::size_t at = 0; at < in.size(); at += block_size) {
    written += fold_line_breaks(in.substr(at, block_size), out.data() + written, state);
  }
  // Removes the unused tail: a quoted a, LF, b is 5 bytes with its quotes and folds to 4.
  out.resize(written);
  return out;
}

std::string fold_whole(std::string_view in, FoldState& state) {
  // Empty input would otherwise give a block size of 0, which the step of the loop does not allow.
  return fold_in_blocks(in, std::max<std::size_t>(in.size(), 1), state);
}

struct FoldCase {
  // Becomes part of the GoogleTest test name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  bool starts_inside;
  std::string in;
  std::string out;
  bool ends_inside;
};

const std::vector<FoldCase>& fold_cases() {
  // Some literals are broken after \xfe because a hex escape takes in every hex digit that
  // follows, and b is one. Cases with a NUL need the s suffix, or the string would end at it.
  static const std::vector<FoldCase> cases = {
      {"empty", false, "", "", false},
      {"outside_line_ends_copied", false, "a\r\nb\rc\nd", "a\r\nb\rc\nd", false},
      {"crlf_inside_is_one_marker", false, "\"a\r\nb\"",
       "\"a\xfe"
       "b\"",
       false},
      {"lone_cr_inside_is_one_marker", false, "\"a\rb\"",
       "\"a\xfe"
       "b\"",
       false},
      {"lone_lf_inside_vanishes", false, "\"a\nb\"", "\"ab\"", false},
      {"cr_cr_inside_two_markers", false, "\"\r\r\"", "\"\xfe\xfe\"", false},
      {"cr_lf_lf_inside_one_marker", false, "\"a\r\n\nb\"",
       "\"a\xfe"
       "b\"",
       false},
      {"doubled_quote_toggles_twice", false, "\"a\"\"b\r\n\"", "\"a\"\"b\xfe\"", false},
      // Three quotes in the first record: its end and the next record's quotes swap roles.
      {"odd_quote_folds_record_ends", false, "1,\"a\"b\",0\r\n1,\"c\"\r\n",
       "1,\"a\"b\",0\xfe"
       "1,\"c\"\xfe",
       true},
      {"left_inside_at_end", false, "\"abc\r\n", "\"abc\xfe", true},
      {"ctrl_z_copied_both_states", false, "\x1a\"\x1a\"", "\x1a\"\x1a\"", false},
      {"marker_byte_and_nul_copied", false, "\xfe\0\"\xfe\0\""s, "\xfe\0\"\xfe\0\""s, false},
      {"state_carried_in", true, "a\r\n\"b\r\n", "a\xfe\"b\r\n", false},
      {"record_with_header", false, "h1,h2\r\n1,\"x\r\ny\",0\r\n", "h1,h2\r\n1,\"x\xfey\",0\r\n",
       false},
  };
  return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FoldCase.
void PrintTo(const FoldCase& c, std::ostream* out) { *out << c.name; }

class FoldTable : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldTable, WholeBufferMatchesTable) {
  const FoldCase& c = GetParam();
  FoldState state{c.starts_inside};
  EXPECT_EQ(fold_whole(c.in, state), c.out);
  // The bytes alone can match while the flag is wrong, which would only show in the block that
  // follows.
  EXPECT_EQ(state.inside_quotes, c.ends_inside);
}

TEST_P(FoldTable, ReferenceMatchesTable) {
  const FoldCase& c = GetParam();
  FoldState state{c.starts_inside};
  EXPECT_EQ(reference::fold(c.in, state), c.out);
  EXPECT_EQ(state.inside_quotes, c.ends_inside);
}

// Every block size, so that each hazard (a quote, a CR, its LF) falls on a block edge.
TEST_P(FoldTable, EveryBlockSizeGivesSameBytes) {
  const FoldCase& c = GetParam();
  // Goes one past the input's length, so that a block larger than the text is tried and the empty
  // case still gets one round.
  for (std::size_t block = 1; block <= c.in.size() + 1; ++block) {
    FoldState state{c.starts_inside};
    EXPECT_EQ(fold_in_blocks(c.in, block, state), c.out) << "block size " << block;
    EXPECT_EQ(state.inside_quotes, c.ends_inside) << "block size " << block;
  }
}

TEST_P(FoldTable, EverySplitPositionGivesSameBytes) {
  const FoldCase& c = GetParam();
  // Both ends are included, so one call gets an empty part and must leave the state alone. In the
  // quoted a, CR, LF, b, a split at 3 parts the CR from its LF: the first call writes the marker,
  // and the second drops the LF because the state is still inside.
  for (std::size_t split = 0; split <= c.in.size(); ++split) {
    FoldState state{c.starts_inside};
    std::string out(c.in.size(), '\0');
    const std::string_view in = c.in;
    std::size_t written = fold_line_breaks(in.substr(0, split), out.data(), state);
    written += fold_line_breaks(in.substr(split), out.data() + written, state);
    out.resize(written);
    EXPECT_EQ(out, c.out) << "split at " << split;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FoldTable, testing::ValuesIn(fold_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// Long random data dense in the bytes that matter, against the byte-by-byte model.
TEST(Fold, RandomDataMatchesReferenceInRandomBlocks) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(20010604);
  const std::string alphabet = "\"\r\n\x1a\xfex,"s;
  // Both bounds of the distribution are inclusive, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> block_size(1, 300);
  for (int round = 0; round < 20; ++round) {
    std::string in(10000, '\0');
    for (char& c : in) c = alphabet[pick(random)];

    FoldState expected_state;
    const std::string expected = reference::fold(in, expected_state);
    FoldState state;
    std::string out(in.size(), '\0');
    std::size_t written = 0;
    for (std::size_t at = 0; at < in.size();) {
      // Drawn sizes start at 1, so each pass advances, and the minimum ends the last block at the
      // end of the input.
      const std::size_t n = std::min(block_size(random), in.size() - at);
      written += fold_line_breaks(std::string_view(in).substr(at, n), out.data() + written, state);
      at += n;
    }
    out.resize(written);
    ASSERT_EQ(out, expected) << "round " << round;
    ASSERT_EQ(state.inside_quotes, expected_state.inside_quotes);
  }
}

}  // namespace
}  // namespace conversion
