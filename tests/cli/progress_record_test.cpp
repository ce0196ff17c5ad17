// The progress file's text: what it is read back as, and what a spoilt one is.
#include "progress_record.h"

#include <gtest/gtest.h>

#include <string>

namespace cli {
namespace {

const ExportIdentity kExport{"C:\\Users\\Ann\\export.txt", 123456, 133476543210000000ull,
                             0x0123456789abcdefull};

// A file as a run leaves it: the entry of `newer` in its place, `older` in the other.
std::string file_with(const ProgressEntry& older, const ProgressEntry& newer) {
  std::string text = progress_file::head(kExport);
  const std::size_t head = text.size();
  text += std::string(2 * progress_file::kEntrySize, ' ');
  for (const ProgressEntry& entry : {older, newer}) {
    text.replace(progress_file::entry_offset(head, entry.sequence), progress_file::kEntrySize,
                 progress_file::entry(entry));
  }
  return text;
}

TEST(ProgressRecord, ReadsBackTheExportAndTheNewerEntry) {
  for (const auto& [older, newer] :
       {std::pair{ProgressEntry{0, 0, 0}, ProgressEntry{0, 1, 0}},
        std::pair{ProgressEntry{41, 6, 0}, ProgressEntry{42, 7, 0}},
        std::pair{ProgressEntry{399, 401, 0}, ProgressEntry{400, 402, 1765800000}},
        std::pair{ProgressEntry{~0ull - 1, ~0ull - 1, 0}, ProgressEntry{~0ull, ~0ull, ~0ull}}}) {
    const std::string text = file_with(older, newer);
    const auto parsed = progress_file::parse(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(parsed->identity, kExport);
    EXPECT_EQ(parsed->latest, newer);
    EXPECT_EQ(parsed->head_size, progress_file::head(kExport).size());
  }
}

// A write cut short spoils at most the entry being written: the other one then counts.
TEST(ProgressRecord, AnEntryThatFailsItsChecksumLeavesTheOther) {
  const ProgressEntry older{41, 6, 0};
  const ProgressEntry newer{42, 7, 0};
  const std::string text = file_with(older, newer);
  const std::size_t newer_at = progress_file::entry_offset(progress_file::head(kExport).size(), 7);
  std::string torn = text;
  torn.replace(newer_at + 20, 30, std::string(30, '\0'));
  ASSERT_TRUE(progress_file::parse(torn).has_value());
  EXPECT_EQ(progress_file::parse(torn)->latest, older);

  // An entry is believed only in its own place.
  std::string misplaced = text;
  misplaced.replace(newer_at, progress_file::kEntrySize, progress_file::entry({50, 8, 0}));
  EXPECT_EQ(progress_file::parse(misplaced)->latest, older);
}

// Any single byte changed, anywhere, gives a refusal or one of the two states the file
// held, never a count that was not written.
TEST(ProgressRecord, NoChangedByteGivesAnotherCount) {
  const ProgressEntry older{41, 6, 0};
  const ProgressEntry newer{42, 7, 0};
  const std::string text = file_with(older, newer);
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const char change : {'\x01', '\x10', '\x40'}) {
      std::string spoilt = text;
      spoilt[at] = static_cast<char>(spoilt[at] ^ change);
      const auto parsed = progress_file::parse(spoilt);
      if (!parsed) continue;
      SCOPED_TRACE(at);
      EXPECT_EQ(parsed->identity, kExport);
      EXPECT_TRUE(parsed->latest == newer || parsed->latest == older);
      EXPECT_GE(at, parsed->head_size) << "a change in the head is always refused";
    }
  }
}

TEST(ProgressRecord, ATruncatedLengthenedOrForeignFileIsRefused) {
  const std::string text = file_with({41, 6, 0}, {42, 7, 0});
  for (std::size_t length = 0; length < text.size(); ++length) {
    EXPECT_FALSE(progress_file::parse(text.substr(0, length)).has_value()) << length;
  }
  EXPECT_FALSE(progress_file::parse(text + "\r\n").has_value());
  std::string both_torn = text;
  both_torn.replace(progress_file::head(kExport).size(), 2 * progress_file::kEntrySize,
                    2 * progress_file::kEntrySize, 'x');
  EXPECT_FALSE(progress_file::parse(both_torn).has_value());
  EXPECT_FALSE(progress_file::parse("0,\"alpha\",\"2001-06-04 14:00\"\r\n").has_value());
}

TEST(ProgressRecord, TheDateOfAFinishedConversion) {
  EXPECT_EQ(utc_text(0), "1970-01-01 00:00 UTC");
  EXPECT_EQ(utc_text(951825599), "2000-02-29 11:59 UTC");
  EXPECT_EQ(utc_text(4102444740), "2099-12-31 23:59 UTC");
}

}  // namespace
}  // namespace cli
