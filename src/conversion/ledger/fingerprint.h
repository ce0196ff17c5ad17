#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "fieldtyp.h"

namespace conversion {

// What one appointment posts, in 128 bits (XXH3): its subject, body text, start, end and
// personal flag. The texts are taken as Unicode (UTF-8), whatever the export's encoding, so
// that an export saved again in UTF-8 or with other quoting gives the same fingerprints.
struct Fingerprint {
  std::uint64_t low = 0;
  std::uint64_t high = 0;

  friend auto operator<=>(const Fingerprint&, const Fingerprint&) = default;
};

// Makes fingerprints, one buffer kept for all of them: it runs for every appointment. An ANSI
// text is converted straight into the buffer.
class FingerprintMaker {
 public:
  // Of the record as GetFields filled it, before it is posted (posting may change its texts).
  Fingerprint of(const fieldtyp& record);

 private:
  std::string buffer_;
};

}  // namespace conversion
