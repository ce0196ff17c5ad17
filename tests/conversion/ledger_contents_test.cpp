#include "ledger_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "file_system.h"
#include "ledger_format.h"

namespace conversion {
namespace {

using namespace std::string_literals;

const std::string kHead(ledger_format::kHead);
constexpr std::uint64_t kEntry = ledger_format::kEntrySize;
constexpr std::uint64_t kChunk = LedgerHandle::kChunk;

Fingerprint fingerprint_of(std::uint64_t n) { return {n * 0x9E3779B97F4A7C15ULL, ~n}; }

std::string entry(std::uint64_t n, std::uint64_t seconds) {
  ledger_format::EntryLine line;
  ledger_format::make_entry(fingerprint_of(n), seconds, line);
  return std::string(line.data(), line.size());
}

std::string with_byte(std::string text, std::size_t at, char byte) {
  text.at(at) = byte;
  return text;
}

// An entry whose checksum no longer matches.
std::string spoilt(const std::string& line) {
  return with_byte(line, 50, line[50] == '0' ? '1' : '0');
}

std::string nuls(std::uint64_t count) { return std::string(static_cast<std::size_t>(count), '\0'); }

// Hands out at most `piece` bytes per read, so that lines and the head straddle reads.
class PieceSource : public ByteSource {
 public:
  PieceSource(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  IoResult read(std::span<char> buffer) override {
    const std::size_t count = std::min({buffer.size(), piece_, bytes_.size()});
    std::copy_n(bytes_.data(), count, buffer.data());
    bytes_.remove_prefix(count);
    return {count, 0};
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

struct LoadCase {
  const char* name;
  std::string bytes;
  bool ok;
  bool torn_tail;
  std::uint64_t bad_line;
  std::uint64_t valid_size;
  std::uint64_t recorded;
  const char* problem = "";  // a part of the problem's text
};

const std::vector<LoadCase>& load_cases() {
  const std::string e1 = entry(1, 100);
  const std::string e2 = entry(2, 200);
  const std::string e3 = entry(3, 300);
  const std::uint64_t head = kHead.size();
  static const std::vector<LoadCase> cases = {
      // The head, and a making of the ledger that was cut short.
      {"empty", "", true, false, 0, 0, 0},
      {"head cut short", kHead.substr(0, 12), true, true, 0, 0, 0},
      {"head without CR LF", kHead.substr(0, head - 2), true, true, 0, 0, 0},
      {"head without LF", kHead.substr(0, head - 1), true, true, 0, 0, 0},
      {"only the head", kHead, true, false, 0, head, 0},
      {"not a ledger", "Subject,Start,End\r\n" + e1, false, false, 0, 0, 0, "head line"},
      {"another version", "Agendra 5 Converter ledger 2\r\n" + e1, false, false, 0, 0, 0,
       "another version"},
      {"head cut short, then other bytes", kHead.substr(0, 10) + "x", false, false, 0, 0, 0,
       "head line"},
      {"head of a later version", "Agendra 5 Converter ledger 12\r\n" + e1, false, false, 0, 0, 0,
       "(\"Agendra 5 Converter ledger 12\")"},
      {"head spoilt after its number", "Agendra 5 Converter ledger 1x\r\n" + e1, false, false, 0, 0,
       0, "head line"},
      {"head in other case", "agendra 5 converter ledger 1\r\n", false, false, 0, 0, 0,
       "head line"},
      // Good entries.
      {"two entries", kHead + e1 + e2, true, false, 0, head + 2 * kEntry, 2},
      // A last entry that was cut short is left out.
      {"last entry cut short", kHead + e1 + e2.substr(0, 20), true, true, 0, head + kEntry, 1},
      {"last entry without LF", kHead + e1 + e2.substr(0, 61), true, true, 0, head + kEntry, 1},
      {"last entry fails its checksum", kHead + e1 + with_byte(e2, 50, e2[50] == '0' ? '1' : '0'),
       true, true, 0, head + kEntry, 1},
      {"last entry ends in NULs", kHead + e1 + e2.substr(0, 30) + std::string(32, '\0'), true, true,
       0, head + kEntry, 1},
      {"first entry cut short", kHead + e1.substr(0, 1), true, true, 0, head, 0},
      // Appended to through memory, the file runs on in NULs to the end of a chunk, which a
      // killed program leaves: unused space, cut away without a word.
      {"NULs after the head", kHead + nuls(200), true, false, 0, head, 0},
      {"NULs after whole entries", kHead + e1 + e2 + nuls(3 * kEntry + 17), true, false, 0,
       head + 2 * kEntry, 2},
      {"NULs to the chunk's end", kHead + e1 + nuls(kChunk - head - kEntry), true, false, 0,
       head + kEntry, 1},
      {"NULs fewer than an entry", kHead + e1 + nuls(20), true, false, 0, head + kEntry, 1},
      // What was written last, not whole, ends the data too; it is dropped and said.
      {"entry cut short, then NULs", kHead + e1 + e2.substr(0, 25) + nuls(100), true, true, 0,
       head + kEntry, 1},
      {"entry fails its checksum, then NULs", kHead + e1 + spoilt(e2) + nuls(100), true, true, 0,
       head + kEntry, 1},
      {"entry fails its checksum, then one cut short",
       kHead + e1 + spoilt(e2) + e3.substr(0, 9) + nuls(53), true, true, 0, head + kEntry, 1},
      // After a power cut, a page written since the last flush may be missing and one after it
      // there: the lines of the hole are dropped, every whole entry after it kept
      // (HolesLoseOnlyTheEntriesTheyCover tells where).
      {"NULs, then entries", kHead + e1 + nuls(2 * kEntry) + e2 + e3, true, false, 0,
       head + 5 * kEntry, 3},
      {"NULs ending inside an entry", kHead + e1 + nuls(kEntry + 10) + e2.substr(10) + nuls(40),
       true, true, 0, head + kEntry, 1},
      {"entry cut short, then bytes after its NULs", kHead + e1 + e2.substr(0, 25) + nuls(37) + e3,
       true, false, 0, head + 3 * kEntry, 2},
      // What a power cut never leaves: bytes that are no entry's, after NULs.
      {"NULs, then text", kHead + e1 + nuls(kEntry) + "converted on Monday", false, false, 4,
       head + kEntry, 0, "column 2"},
      {"NULs, then a byte at the chunk's end", kHead + e1 + nuls(kChunk - head - kEntry - 1) + "x",
       false, false, 16914, head + kEntry, 0, "column 1"},
      // A head of NULs: the file was made and grown, its head not yet written.
      {"NULs where the head is", nuls(head), true, true, 0, 0, 0},
      {"a chunk of NULs", nuls(kChunk), true, true, 0, 0, 0},
      {"head cut short, then NULs", kHead.substr(0, 12) + nuls(500), true, true, 0, 0, 0},
      {"NULs where the head is, then entries", nuls(head) + e1, false, false, 0, 0, 0, "head line"},
      {"head cut short, NULs, then text", kHead.substr(0, 12) + nuls(5) + "x", false, false, 0, 0,
       0, "head line"},
      // Any other line that is not a good entry spoils the ledger.
      {"middle entry fails its checksum",
       kHead + e1 + with_byte(e2, 50, e2[50] == '0' ? '1' : '0') + e3, false, false, 3,
       head + kEntry, 0, "checksum"},
      // A NUL inside an entry is a hole too: that entry is dropped, the others kept.
      {"NUL inside a middle entry", kHead + e1 + with_byte(e2, 5, '\0') + e3, true, false, 0,
       head + 3 * kEntry, 2},
      {"NUL inside the last entry", kHead + e1 + with_byte(e2, 5, '\0'), true, true, 0,
       head + kEntry, 1},
      {"text appended", kHead + e1 + "converted on Monday\r\n", false, false, 3, head + kEntry, 0,
       "21 bytes long"},
      {"long text appended", kHead + e1 + std::string(200, 'x'), false, false, 3, head + kEntry, 0,
       "longer than an entry"},
      {"entry without CR LF", kHead + e1.substr(0, 60) + e2, false, false, 2, head, 0,
       "longer than an entry"},
      {"entry ending in LF alone", kHead + e1.substr(0, 60) + "\n" + e2, false, false, 2, head, 0,
       "61 bytes long"},
      {"last entry ending in LF alone", kHead + e1 + e2.substr(0, 60) + "\n", false, false, 3,
       head + kEntry, 0, "61 bytes long"},
      {"entry ending in CR alone", kHead + e1.substr(0, 61) + e2, false, false, 2, head, 0,
       "longer than an entry"},
      {"entry a byte too long", kHead + e1.substr(0, 10) + "a" + e1.substr(10) + e2, false, false,
       2, head, 0, "longer than an entry"},
      {"entry a byte too short", kHead + e1.substr(1) + e2, false, false, 2, head, 0,
       "61 bytes long"},
      {"blank line", kHead + e1 + "\r\n" + e2, false, false, 3, head + kEntry, 0, "2 bytes long"},
      {"blank last line", kHead + e1 + "\r\n", false, false, 3, head + kEntry, 0, "2 bytes long"},
      {"uppercase hex", kHead + e1.substr(0, 3) + "A" + e1.substr(4), false, false, 2, head, 0,
       "column 4"},
      // A line that is not NULs, nor a well-formed start followed by NULs, is damage still,
      // NULs after it or not.
      {"text, then NULs", kHead + e1 + "converted on Monday\r\n" + nuls(100), false, false, 3,
       head + kEntry, 0, "21 bytes long"},
      {"a wrong character, then NULs", kHead + e1 + e2.substr(0, 10) + "X" + nuls(20), false, false,
       3, head + kEntry, 0, "column 11"},
      {"NUL inside an entry, then NULs", kHead + with_byte(e1, 5, '\0') + nuls(kEntry), true,
       true, 0, head, 0},
      {"middle entry fails its checksum, then NULs", kHead + e1 + spoilt(e2) + e3 + nuls(kEntry),
       false, false, 3, head + kEntry, 0, "checksum"},
  };
  return cases;
}

TEST(LedgerContents, LoadsGoodLedgersAndTellsWhatSpoilsABadOne) {
  for (const LoadCase& c : load_cases()) {
    std::string problem_in_memory;
    for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{62},
                                    std::size_t{64 * 1024}}) {
      SCOPED_TRACE(std::string(c.name) +
                   (piece == 0 ? ", in memory" : ", in pieces of " + std::to_string(piece)));
      LedgerContents contents;
      PieceSource source(c.bytes, piece);
      const LedgerContents::Loaded loaded =
          piece == 0 ? contents.load(c.bytes) : contents.load(source);
      EXPECT_EQ(loaded.ok, c.ok) << loaded.problem;
      EXPECT_EQ(loaded.torn_tail, c.torn_tail);
      EXPECT_EQ(loaded.bad_line, c.bad_line);
      if (c.ok) {
        EXPECT_EQ(loaded.valid_size, c.valid_size);
      }
      EXPECT_EQ(loaded.read_error, 0U);
      EXPECT_EQ(contents.recorded(), c.recorded);
      EXPECT_NE(loaded.problem.find(c.problem), std::string::npos) << loaded.problem;
      EXPECT_EQ(loaded.problem.empty(), c.ok) << loaded.problem;
      if (piece == 0) problem_in_memory = loaded.problem;
      EXPECT_EQ(loaded.problem, problem_in_memory) << "the same, whatever the pieces";
      std::uint64_t when = 0;
      EXPECT_EQ(contents.take(fingerprint_of(1), when), c.recorded > 0);
    }
  }
}

// A ledger of 100 entries with some of its bytes turned to NULs, as a power cut that loses
// a page leaves it: only the entries the NULs touch are dropped, every whole one is kept
// (taken, as a conversion takes it), and the lines dropped are told.
TEST(LedgerContents, HolesLoseOnlyTheEntriesTheyCover) {
  constexpr std::uint64_t kEntries = 100;
  std::string whole(kHead);
  for (std::uint64_t n = 1; n <= kEntries; ++n) whole += entry(n, 100 + n);
  // Entry n stands on line n + 1 (the head is line 1).
  const auto at = [](std::uint64_t entry_number) { return kHead.size() + (entry_number - 1) * kEntry; };
  const auto holed = [&](std::vector<std::pair<std::size_t, std::size_t>> holes) {
    std::string bytes = whole;
    for (const auto& [from, count] : holes) bytes.replace(from, count, nuls(count));
    return bytes;
  };
  using Places = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::uint64_t> lost;  // the entries dropped
    std::uint64_t told;               // of them, those told: NULs alone at the end are unused
    Places places;
    bool hole;
    bool torn_tail;
  };
  const std::vector<Case> cases = {
      {"at the start", holed({{at(1), 3 * kEntry}}), {1, 2, 3}, 3, {{2, 4}}, true, false},
      {"in the middle", holed({{at(11), kEntry}}), {11}, 1, {{12, 12}}, true, false},
      {"a page across three entries", holed({{at(40) + 30, 2 * kEntry}}), {40, 41, 42}, 3,
       {{41, 43}},
       true, false},
      {"inside one entry", holed({{at(50) + 10, 11}}), {50}, 1, {{51, 51}}, true, false},
      {"two holes", holed({{at(11), kEntry}, {at(70) + 61, 2}}), {11, 70, 71}, 3,
       {{12, 12}, {71, 72}}, true, false},
      {"at the end", holed({{at(98) + 20, whole.size() - at(98) - 20}}), {98, 99, 100}, 1,
       {{99, 99}}, false, true},
      {"in the middle and at the end", holed({{at(11), kEntry}, {at(100) + 5, kEntry - 5}}),
       {11, 100}, 2, {{12, 12}, {101, 101}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LedgerContents contents;
    PieceSource source(c.bytes, 1000);
    const LedgerContents::Loaded loaded = contents.load(source);
    ASSERT_TRUE(loaded.ok) << loaded.problem;
    EXPECT_EQ(loaded.hole, c.hole);
    EXPECT_EQ(loaded.torn_tail, c.torn_tail);
    EXPECT_EQ(loaded.dropped, c.told);
    EXPECT_EQ(loaded.places, c.places);
    EXPECT_EQ(loaded.dropped_places, c.places.size());
    const std::uint64_t last_kept = c.torn_tail ? c.places.back().first - 2 : kEntries;
    EXPECT_EQ(loaded.valid_size, at(last_kept + 1)) << "nothing whole is cut away";
    EXPECT_EQ(contents.recorded(), kEntries - c.lost.size());
    for (std::uint64_t n = 1; n <= kEntries; ++n) {
      const bool dropped = std::find(c.lost.begin(), c.lost.end(), n) != c.lost.end();
      std::uint64_t when = 0;
      EXPECT_EQ(contents.take(fingerprint_of(n), when), !dropped) << "entry " << n;
    }
  }
}

// An entry's time has ten digits, up to 2286: it is kept whole, past what 32 bits hold (2106),
// for one entry and for the latest of identical ones.
TEST(LedgerContents, TimesKeepTheEntrysFullRange) {
  constexpr std::uint64_t k2107 = 4'354'819'200;  // 2108-01-01, past 2^32
  constexpr std::uint64_t kLatest = 9'999'999'999;
  LedgerContents contents;
  ASSERT_TRUE(contents.load(kHead + entry(1, k2107) + entry(2, 100) + entry(2, kLatest)).ok);
  std::uint64_t when = 0;
  ASSERT_TRUE(contents.take(fingerprint_of(1), when));
  EXPECT_EQ(when, k2107);
  ASSERT_TRUE(contents.take(fingerprint_of(2), when));
  EXPECT_EQ(when, kLatest);
  ASSERT_TRUE(contents.take(fingerprint_of(2), when)) << "both counted";
  EXPECT_FALSE(contents.take(fingerprint_of(2), when));
}

// What an earlier release wrote is read alike, and written alike. The checksums are xxhsum's
// (-H3) of the 44 bytes before them.
TEST(LedgerContents, ReadsTheLedgerOfAnEarlierRelease) {
  const std::string first = "d1f9e0db0f12e6917ed64d408fb78017 1765823039 04fecc1fb3586377\r\n";
  const std::string second = "94fd2298a3e11910b04859b19481d612 0000000000 fca65a278c00a35e\r\n";
  LedgerContents contents;
  const LedgerContents::Loaded loaded =
      contents.load("Agendra 5 Converter ledger 1\r\n" + first + second);
  ASSERT_TRUE(loaded.ok) << loaded.problem;
  EXPECT_EQ(contents.recorded(), 2U);
  std::uint64_t when = 0;
  EXPECT_TRUE(contents.take({0x7ed64d408fb78017, 0xd1f9e0db0f12e691}, when));
  EXPECT_EQ(when, 1765823039U);
  EXPECT_TRUE(contents.take({0xb04859b19481d612, 0x94fd2298a3e11910}, when));
  EXPECT_EQ(when, 0U);

  ledger_format::EntryLine line;
  ledger_format::make_entry({0x7ed64d408fb78017, 0xd1f9e0db0f12e691}, 1765823039, line);
  EXPECT_EQ(std::string(line.data(), line.size()), first);
}

TEST(LedgerContents, IdenticalAppointmentsAreCountedWithTheLatestTime) {
  LedgerContents contents;
  ASSERT_TRUE(
      contents.load(kHead + entry(7, 500) + entry(1, 100) + entry(7, 900) + entry(7, 300)).ok);
  EXPECT_EQ(contents.recorded(), 4U);
  std::uint64_t when = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(contents.take(fingerprint_of(7), when)) << i;
    EXPECT_EQ(when, 900U);
  }
  EXPECT_FALSE(contents.take(fingerprint_of(7), when));
  EXPECT_FALSE(contents.take(fingerprint_of(2), when));
  EXPECT_TRUE(contents.take(fingerprint_of(1), when));
  EXPECT_EQ(when, 100U);
  EXPECT_FALSE(contents.take(fingerprint_of(1), when));
}

// Many fingerprints, some many times, in no order, against a plain count of them.
TEST(LedgerContents, TakesAsManyOfEachAsWereRecorded) {
  std::mt19937_64 random(5);
  std::map<std::uint64_t, int> model;
  std::string bytes = kHead;
  for (int i = 0; i < 5000; ++i) {
    const std::uint64_t n = random() % 1500;
    ++model[n];
    bytes += entry(n, 1'700'000'000 + random() % 1000);
  }
  LedgerContents contents;
  ASSERT_TRUE(contents.load(bytes).ok);
  EXPECT_EQ(contents.recorded(), 5000U);
  EXPECT_LE(contents.memory_bytes(), 5000U * 24);
  std::uint64_t when = 0;
  for (std::uint64_t n = 0; n < 1600; ++n) {
    const int expected = model.count(n) ? model[n] : 0;
    int taken = 0;
    while (taken <= expected && contents.take(fingerprint_of(n), when)) ++taken;
    EXPECT_EQ(taken, expected) << n;
  }
}

TEST(LedgerContents, AReadFailureLeavesItEmpty) {
  class FailingSource : public ByteSource {
   public:
    IoResult read(std::span<char> buffer) override {
      if (first_) {
        first_ = false;
        const std::string bytes = kHead + entry(1, 1);
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        return {bytes.size(), 0};
      }
      return {0, 5};
    }

   private:
    bool first_ = true;
  };
  LedgerContents contents;
  FailingSource source;
  const LedgerContents::Loaded loaded = contents.load(source);
  EXPECT_FALSE(loaded.ok);
  EXPECT_EQ(loaded.read_error, 5U);
  EXPECT_EQ(contents.recorded(), 0U);
  std::uint64_t when = 0;
  EXPECT_FALSE(contents.take(fingerprint_of(1), when));
}

}  // namespace
}  // namespace conversion
