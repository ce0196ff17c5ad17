#include "fingerprint.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ansi_text.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace conversion {

namespace {

constexpr std::size_t kLengthSize = 8;

// A length as 8 bytes, least significant first, whatever the machine.
std::array<char, kLengthSize> length_bytes(std::uint64_t length) {
  std::array<char, kLengthSize> bytes{};
  for (char& byte : bytes) {
    byte = static_cast<char>(length & 0xFF);
    length >>= 8;
  }
  return bytes;
}

void append_length(std::uint64_t length, std::string& out) {
  const std::array<char, kLengthSize> bytes = length_bytes(length);
  out.append(bytes.data(), bytes.size());
}

}  // namespace

// Each text with its length before it, so that no two different records serialise alike
// ("ab" + "c" is not "a" + "bc"); then the personal flag as one byte.
Fingerprint FingerprintMaker::of(const fieldtyp& record) {
  buffer_.clear();
  for (const std::string* text :
       {&record.subject, &record.bodytext, &record.startdate, &record.enddate}) {
    if (record.encoding == TextEncoding::utf8 || is_ascii(*text)) {
      append_length(text->size(), buffer_);
      buffer_.append(*text);
      continue;
    }
    // Converted in place; its length goes before it once known.
    const std::size_t length_at = buffer_.size();
    append_length(0, buffer_);
    append_ansi_as_utf8(*text, buffer_);
    const std::size_t length = buffer_.size() - length_at - kLengthSize;
    std::array<char, kLengthSize> bytes = length_bytes(length);
    std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(length_at));
  }
  buffer_.push_back(record.personal ? '\1' : '\0');
  const XXH128_hash_t hash = XXH3_128bits(buffer_.data(), buffer_.size());
  return {hash.low64, hash.high64};
}

}  // namespace conversion
