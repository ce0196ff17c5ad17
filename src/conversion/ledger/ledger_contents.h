#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_source.h"
#include "fingerprint.h"

namespace conversion {

// The appointments a ledger records, as counts per fingerprint, with the time of the latest
// one. Kept small: a user's ledger may hold a million appointments.
class LedgerContents {
 public:
  struct Loaded {
    bool ok = false;               // false: not a ledger, or damaged before its last entry
    std::uint64_t valid_size = 0;  // bytes up to the end of the last good entry; the NULs
                                   // after it, the unused rest of a chunk, are not data
    bool torn_tail = false;        // what was written last is left out: an entry cut short
                                   // or lost in part (valid_size 0: the head is made anew)
    // valid_size 0 with torn_tail: the head was never whole and NULs follow what of it there
    // is, as a killed run leaves it; false when the bytes simply end within the head.
    bool nuls_after_head = false;
    bool hole = false;             // entries lost in part (NULs where a power cut lost a
                                   // page) stand before whole ones, which are kept
    std::uint64_t dropped = 0;     // lines left out as not whole, at the end and in holes
    // Where they stand: the first and last line of each run of them (the head is line 1), the
    // first kMostPlaces runs; `dropped_places` counts them all.
    static constexpr std::size_t kMostPlaces = 5;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> places;
    std::uint64_t dropped_places = 0;
    std::uint64_t bad_line = 0;    // !ok: the 1-based line that is not a good entry (the head
                                   // is line 1); 0 when the head is wrong
    std::string problem;           // !ok: what is wrong, for the user
    OsError read_error = 0;        // !ok: the source failed to read (`problem` is then empty)
  };
  // Reads a ledger's bytes from the start, in blocks. On failure the contents are empty.
  // `expected_size`, the bytes the source holds if known, lets the memory be taken at once.
  Loaded load(ByteSource& source, std::uint64_t expected_size = 0);
  // Like load(), for bytes in memory (tests, fuzzing).
  Loaded load(std::string_view bytes);

  // Appointments recorded (each one counted, identical ones too).
  std::uint64_t recorded() const noexcept { return recorded_; }
  // Takes one recorded appointment with this fingerprint, if one is left: true, and the time
  // of the latest with it (seconds since 1970) into `when`.
  bool take(const Fingerprint& fingerprint, std::uint64_t& when);
  // Bytes of memory held, for the benchmark's measure.
  std::size_t memory_bytes() const noexcept;

 private:
  // One distinct appointment: its count and the time of its latest entry in one word, so
  // that a cell stays 24 bytes and the time keeps the entry's full range (10 digits, up to
  // 2286), not 32 bits (2106).
  struct Held {
    static constexpr unsigned kCountBits = 28;  // 268 million identical ones, then saturated
    static constexpr std::uint64_t kMostCount = (std::uint64_t{1} << kCountBits) - 1;
    Fingerprint fingerprint;
    std::uint64_t packed = 0;  // latest << kCountBits | count

    std::uint64_t count() const noexcept { return packed & kMostCount; }
    std::uint64_t latest() const noexcept { return packed >> kCountBits; }  // seconds since 1970
    void set(std::uint64_t count, std::uint64_t latest) noexcept {
      packed = latest << kCountBits | (count < kMostCount ? count : kMostCount);
    }
  };
  class Reader;
  void finish_loading();

  std::vector<Held> held_;  // sorted by fingerprint once loaded
  std::uint64_t recorded_ = 0;
};

}  // namespace conversion
