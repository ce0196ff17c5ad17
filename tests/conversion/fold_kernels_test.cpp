// Every pre-pass kernel that this CPU runs, against the byte-at-a-time model.
#include "fold_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "export_generator.h"
#include "format_reference.h"

namespace conversion {

void PrintTo(const FoldKernelInfo& kernel, std::ostream* out) { *out << kernel.name; }

namespace {

using namespace std::string_literals;

struct Folded {
  std::string bytes;
  bool ends_inside = false;
  friend bool operator==(const Folded&, const Folded&) = default;
};

void PrintTo(const Folded& f, std::ostream* out) {
  *out << testing::PrintToString(f.bytes) << (f.ends_inside ? " inside" : " outside");
}

Folded reference_fold(std::string_view in, bool starts_inside) {
  FoldState state{starts_inside};
  Folded folded{reference::fold(in, state)};
  folded.ends_inside = state.inside_quotes;
  return folded;
}

enum class Target { next_to_the_last, in_place };

// Folds `in` read by read, each read of `read_size` bytes: either each next to the bytes
// folded before it, as the preview tool does, or each in its own buffer, as the run does.
Folded fold_in_reads(FoldKernel kernel, std::string_view in, std::size_t read_size,
                     bool starts_inside, Target target = Target::next_to_the_last) {
  FoldState state{starts_inside};
  std::string out(in.size(), '\0');
  std::size_t written = 0;
  for (std::size_t at = 0; at < in.size(); at += read_size) {
    if (target == Target::in_place) {
      std::string block(in.substr(at, read_size));
      const std::size_t count = kernel(block, block.data(), state);
      out.replace(written, count, block, 0, count);
      written += count;
    } else {
      written += kernel(in.substr(at, read_size), out.data() + written, state);
    }
  }
  out.resize(written);
  return {out, state.inside_quotes};
}

class FoldKernelTest : public testing::TestWithParam<FoldKernelInfo> {
 protected:
  void SetUp() override {
    if (!GetParam().usable)
      GTEST_SKIP() << "this CPU cannot run the " << GetParam().name << " kernel";
  }
  FoldKernel kernel() const { return GetParam().run; }
};

// Each byte the rule acts on, alone and in the pairs that matter, at every position across
// the first three 64-byte vector edges, over backgrounds that leave the state outside, flip
// it at every byte, or fill it with line ends; starting outside and inside.
TEST_P(FoldKernelTest, EachByteOfInterestAtEveryPositionAroundVectorEdges) {
  const std::vector<std::string> patterns = {"\"",     "\r",   "\n",         "\xfe", "\x1a",
                                             "\r\n",   "\"\"", "\"\r\n\"",   "\n\r", "\0"s,
                                             "\r\r\n", "\"\r", "\"a\nb\r\"", "\n\""};
  const std::vector<std::string> backgrounds = {std::string(200, 'x'), std::string(200, '"'),
                                                std::string(200, '\r'), std::string(200, '\n')};
  for (const std::string& background : backgrounds) {
    for (const std::string& pattern : patterns) {
      for (std::size_t at = 0; at + pattern.size() <= background.size(); ++at) {
        std::string in = background;
        in.replace(at, pattern.size(), pattern);
        for (const bool starts_inside : {false, true}) {
          const Folded expected = reference_fold(in, starts_inside);
          ASSERT_EQ(fold_in_reads(kernel(), in, in.size(), starts_inside), expected)
              << "pattern " << testing::PrintToString(pattern) << " at " << at << " over "
              << testing::PrintToString(background.substr(0, 1))
              << (starts_inside ? " from inside" : " from outside");
          ASSERT_EQ(fold_in_reads(kernel(), in, in.size(), starts_inside, Target::in_place),
                    expected)
              << "in place: "
              << "pattern " << testing::PrintToString(pattern) << " at " << at << " over "
              << testing::PrintToString(background.substr(0, 1))
              << (starts_inside ? " from inside" : " from outside");
        }
      }
    }
  }
}

// A realistic export and a stretch dense in every byte of interest, read in reads of every
// size from 1 to 130, so that each byte falls on each side of a read edge; folded next to
// each other and in place.
TEST_P(FoldKernelTest, EveryReadSizeFromOneTo130GivesTheSameBytes) {
  std::string in = testdata::generate_export(20010604, 60);
  std::mt19937 random(7);
  const std::string alphabet = "\"\r\n\xfe\x1a\0x,"s;
  for (int i = 0; i < 3000; ++i) in += alphabet[random() % alphabet.size()];
  ASSERT_GT(in.size(), 8000U);
  for (const bool starts_inside : {false, true}) {
    const Folded expected = reference_fold(in, starts_inside);
    for (std::size_t read_size = 1; read_size <= 130; ++read_size) {
      ASSERT_EQ(fold_in_reads(kernel(), in, read_size, starts_inside), expected)
          << "reads of " << read_size << (starts_inside ? " from inside" : " from outside");
      ASSERT_EQ(fold_in_reads(kernel(), in, read_size, starts_inside, Target::in_place), expected)
          << "in place, reads of " << read_size;
    }
  }
}

// The callers give exactly in.size() bytes of room (the preview tool folds line after line
// into one buffer): nothing may be written before `out` or past out + in.size().
TEST_P(FoldKernelTest, WritesOnlyWithinTheRoomOfTheInput) {
  constexpr char kGuard = '\x5a';
  constexpr std::size_t kGuardSize = 80;
  const std::string dense = "\"\r\n\r\n\"\r\nab\"\n\n\n"s;
  for (std::size_t size = 0; size <= 200; ++size) {
    std::string in;
    while (in.size() < size) in += dense;
    in.resize(size);
    for (const bool starts_inside : {false, true}) {
      std::string room(kGuardSize + size + kGuardSize, kGuard);
      FoldState state{starts_inside};
      const std::size_t written = kernel()(in, room.data() + kGuardSize, state);
      ASSERT_EQ(room.substr(kGuardSize, written), reference_fold(in, starts_inside).bytes);
      ASSERT_EQ(room.substr(0, kGuardSize), std::string(kGuardSize, kGuard)) << size;
      ASSERT_EQ(room.substr(kGuardSize + size), std::string(kGuardSize, kGuard)) << size;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Built, FoldKernelTest, testing::ValuesIn(fold_kernels()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(FoldKernels, ThePortableOneRunsEverywhereAndTheWidestUsableOneIsChosen) {
  const auto kernels = fold_kernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_STREQ(kernels.back().name, "portable");
  EXPECT_TRUE(kernels.back().usable);
  const auto first_usable = std::find_if(kernels.begin(), kernels.end(),
                                         [](const FoldKernelInfo& k) { return k.usable; });
  EXPECT_STREQ(chosen_fold_kernel().name, first_usable->name);
  std::cout << "chosen kernel: " << chosen_fold_kernel().name << "\n";
  // Where the test setup knows the CPU (an emulated one), it says which kernel that CPU gets.
  if (const char* expected = std::getenv("A5_EXPECTED_FOLD_KERNEL")) {
    EXPECT_STREQ(chosen_fold_kernel().name, expected);
  }
}

}  // namespace
}  // namespace conversion
