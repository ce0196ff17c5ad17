/*
 * Writes and checks the ledger's fixed-length entry lines. make_entry lays out fingerprint, time,
 * checksum and line end at set columns; check_entry goes the other way and names the first fault
 * it finds. Both share one checksum and one column layout, so a change to either makes entries
 * already on disk fail. The predicates at the end sort lines that are not good entries into torn,
 * partly lost and never written, for a reader that must tell an interrupted write from damage.
 */
#include "ledger_format.h"

#include <array>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace conversion::ledger_format {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Fills from the last digit back, so there are always 16 digits with leading zeros: 255 gives
// fourteen zeros, then "ff".
void put_hex(std::uint64_t value, char* out) {
  for (int i = 15; i >= 0; --i) {
    out[i] = kHexDigits[value & 0xF];
    value >>= 4;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The 16 characters must have passed first_misfit: the -1 that hex_value gives for another
// character would set every bit.
std::uint64_t read_hex(const char* in) {
  std::uint64_t value = 0;
  for (int i = 0; i < 16; ++i) value = (value << 4) | static_cast<std::uint64_t>(hex_value(in[i]));
  return value;
}

// What may stand in each column of an entry, as one bit per kind of character: a table, as a
// million entries are checked when a large ledger is opened.
enum CharacterKind : unsigned char {
  kHex = 1,
  kDigit = 2,
  kSpace = 4,
  kCarriageReturn = 8,
  kLineFeed = 16,
};

constexpr std::array<unsigned char, 256> kKindsOfByte = [] {
  // Bytes not named below keep 0 and fit no column, NUL among them.
  std::array<unsigned char, 256> kinds{};
  for (int c = '0'; c <= '9'; ++c) kinds[static_cast<std::size_t>(c)] = kHex | kDigit;
  for (int c = 'a'; c <= 'f'; ++c) kinds[static_cast<std::size_t>(c)] = kHex;
  kinds[' '] = kSpace;
  kinds['\r'] = kCarriageReturn;
  kinds['\n'] = kLineFeed;
  return kinds;
}();

constexpr std::array<unsigned char, kEntrySize> kKindOfColumn = [] {
  std::array<unsigned char, kEntrySize> kinds{};
  for (std::size_t column = 0; column < kEntrySize; ++column) {
    // The checksum's columns are tested before the time's, whose test has only an upper bound.
    if (column < 32 || (column >= kChecksumAt && column < kChecksumAt + 16)) {
      kinds[column] = kHex;
    } else if (column == 32 || column == kChecksumAt - 1) {
      kinds[column] = kSpace;
    } else if (column < kTimeAt + kTimeDigits) {
      kinds[column] = kDigit;
    } else {
      kinds[column] = column == kEntrySize - 2 ? kCarriageReturn : kLineFeed;
    }
  }
  return kinds;
}();

// The first column (0-based) of `bytes` that does not fit, or bytes.size().
std::size_t first_misfit(std::string_view bytes) {
  for (std::size_t column = 0; column < bytes.size(); ++column) {
    if ((kKindsOfByte[static_cast<unsigned char>(bytes[column])] & kKindOfColumn[column]) == 0) {
      return column;
    }
  }
  return bytes.size();
}

// Covers everything before the checksum, separating spaces included, but not the line end, which
// the column check covers.
std::uint64_t checksum(const char* line) { return XXH3_64bits(line, kChecksumAt); }

}  // namespace

void make_entry(const Fingerprint& fingerprint, std::uint64_t seconds, EntryLine& line) {
  char* out = line.data();
  put_hex(fingerprint.high, out + kFingerprintAt);
  put_hex(fingerprint.low, out + kFingerprintAt + 16);
  out[32] = ' ';
  // Held to the latest time so that it fits the fixed digits; a larger value would lose its
  // leading ones.
  std::uint64_t time = seconds < kLatestTime ? seconds : kLatestTime;
  for (std::size_t i = kTimeDigits; i-- > 0;) {
    out[kTimeAt + i] = static_cast<char>('0' + time % 10);
    time /= 10;
  }
  out[kChecksumAt - 1] = ' ';
  // Only now, as the checksum reads the columns filled above.
  put_hex(checksum(out), out + kChecksumAt);
  out[kEntrySize - 2] = '\r';
  out[kEntrySize - 1] = '\n';
}

LineCheck check_entry(std::string_view bytes, Entry& entry) {
  using Fault = LineCheck::Fault;
  // Line length is judged before characters: a line feed at index 20 is told as a short line of 21
  // bytes, not as a misfit in column 21.
  const std::size_t line_feed = bytes.substr(0, kEntrySize).find('\n');
  if (line_feed != std::string_view::npos && line_feed < kEntrySize - 1) {
    return {Fault::short_line, line_feed + 1, 0};
  }
  if (line_feed == std::string_view::npos && bytes.size() >= kEntrySize) {
    return {Fault::long_line, 0, 0};
  }
  const std::string_view line = bytes.substr(0, kEntrySize);
  const std::size_t misfit = first_misfit(line);
  if (misfit < line.size()) {
    if (misfit == kEntrySize - 2 && line[misfit] != '\r') return {Fault::no_cr, 0, 0};
    return {Fault::character, 0, misfit + 1};
  }
  // What there is fits, but the bytes end early.
  if (line.size() < kEntrySize) return {Fault::cut_short, line.size(), 0};
  const char* in = line.data();
  if (read_hex(in + kChecksumAt) != checksum(in)) return {Fault::checksum, 0, 0};
  entry.fingerprint.high = read_hex(in + kFingerprintAt);
  entry.fingerprint.low = read_hex(in + kFingerprintAt + 16);
  entry.seconds = 0;
  for (std::size_t i = 0; i < kTimeDigits; ++i) {
    entry.seconds = entry.seconds * 10 + static_cast<std::uint64_t>(in[kTimeAt + i] - '0');
  }
  return {};
}

// Also true of a whole line whose characters all fit but whose checksum fails, and of no bytes at
// all.
bool is_torn_entry(std::string_view bytes) {
  return bytes.size() <= kEntrySize && first_misfit(bytes) == bytes.size();
}

// Stricter than is_lost_entry: from the first misfit on, only NULs may follow.
bool ends_the_data(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kEntrySize) return false;
  const std::size_t misfit = first_misfit(bytes);
  return misfit < bytes.size() && is_unused(bytes.substr(misfit));
}

// NULs may stand anywhere, but at least one must. A line of NULs alone passes too, so callers ask
// is_unused to tell it apart.
bool is_lost_entry(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kEntrySize) return false;
  bool lost = false;
  for (std::size_t column = 0; column < bytes.size(); ++column) {
    const auto byte = static_cast<unsigned char>(bytes[column]);
    if (byte == 0) {
      lost = true;
    } else if ((kKindsOfByte[byte] & kKindOfColumn[column]) == 0) {
      return false;
    }
  }
  return lost;
}

bool is_unused(std::string_view bytes) {
  return bytes.find_first_not_of('\0') == std::string_view::npos;
}

}  // namespace conversion::ledger_format
