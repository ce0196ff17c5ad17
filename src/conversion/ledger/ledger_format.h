#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fingerprint.h"

namespace conversion::ledger_format {

// The ledger is text, so that a user can look at it, one line per entry, each ended by CR LF:
//
//   Agendra 5 Converter ledger 1
//   0f3c...(32 hex digits)... 1765823039 9a4e5b6c7d8e9f01
//
// The head names the file and its version. An entry is the fingerprint (its high 64 bits, then
// its low 64 bits, in lowercase hex), the time its posting ended (seconds since 1970, UTC, 10
// digits), and the XXH3-64 of the 44 bytes before it (lowercase hex). Every entry has the same
// length, so that a line is found by its number alone.
inline constexpr std::string_view kHeadName = "Agendra 5 Converter ledger ";
inline constexpr std::string_view kHead = "Agendra 5 Converter ledger 1\r\n";

inline constexpr std::size_t kFingerprintAt = 0;
inline constexpr std::size_t kTimeAt = 33;
inline constexpr std::size_t kTimeDigits = 10;
inline constexpr std::size_t kChecksumAt = 44;               // also the length of what it covers
inline constexpr std::size_t kEntrySize = 62;                // CR LF included
inline constexpr std::uint64_t kLatestTime = 9'999'999'999;  // a later time is written as this

using EntryLine = std::array<char, kEntrySize>;

// The entry of one appointment, made in place: it is written after every posting.
void make_entry(const Fingerprint& fingerprint, std::uint64_t seconds, EntryLine& line);

struct Entry {
  Fingerprint fingerprint;
  std::uint64_t seconds = 0;
};

// What is wrong with a line where an entry should stand.
struct LineCheck {
  enum class Fault {
    none,
    short_line,  // `length`: the line and its LF
    long_line,   // no LF where an entry's is, nor before
    no_cr,       // LF without CR before it
    character,   // `column` (1-based) holds what an entry never has there
    checksum,    // well formed, but the checksum is not that of the bytes before it
    cut_short,   // the file ends before the line does
  };
  Fault fault = Fault::none;
  std::size_t length = 0;
  std::size_t column = 0;
};

// Checks the bytes from where an entry starts: kEntrySize of them, or fewer at the end of
// the file. A good entry is read into `entry`.
LineCheck check_entry(std::string_view bytes, Entry& entry);

// Whether these bytes, where an entry starts (kEntrySize of them, or fewer at the end of the
// file), are what a writing that was cut short leaves when nothing follows: the start of a
// well-formed entry, or a whole one whose checksum fails (written wrong to the disk, which a
// power cut can do to the last entry as well).
bool is_torn_entry(std::string_view bytes);

// Whether these bytes, where an entry starts (kEntrySize of them, or fewer at the end of the
// file), are where the ledger's data ends: NUL bytes, perhaps after the start of a well-formed
// entry. The file is appended to through memory and runs on in NULs to the end of a chunk, which
// a killed program leaves as they are, as it does an entry it was copying; after a power cut,
// any page written since the last flush may be missing, which reads as NULs too.
bool ends_the_data(std::string_view bytes);

// Whether these bytes, where an entry starts (kEntrySize of them, or fewer at the end of the
// file), are an entry with some of its bytes lost: NULs, and every other byte one that an
// entry has in its column. A page that a power cut lost reads as NULs, wherever it falls; the
// line it begins or ends in keeps the rest of its entry.
bool is_lost_entry(std::string_view bytes);

// Whether every byte is NUL.
bool is_unused(std::string_view bytes);

}  // namespace conversion::ledger_format
