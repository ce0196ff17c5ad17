#include "fingerprint.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ansi_text.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace conversion {

namespace {

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// A length as 8 bytes, least significant first, whatever the machine.
void append_length(std::uint64_t length, std::string& out) {
  std::array<char, 8> bytes{};
  for (char& byte : bytes) {
    byte = static_cast<char>(length & 0xFF);
    length >>= 8;
  }
  out.append(bytes.data(), bytes.size());
}

}  // namespace

// Each text with its length before it, so that no two different records serialise alike
// ("ab" + "c" is not "a" + "bc"); then the personal flag as one byte.
Fingerprint FingerprintMaker::of(const fieldtyp& record) {
  buffer_.clear();
  const std::string_view texts[] = {record.subject, record.bodytext, record.startdate,
                                    record.enddate};
  for (const std::string_view text : texts) {
    std::string_view utf8 = text;
    if (record.encoding == TextEncoding::ansi && !is_ascii(text)) {
      converted_.clear();
      append_ansi_as_utf8(text, converted_);
      utf8 = converted_;
    }
    append_length(utf8.size(), buffer_);
    buffer_.append(utf8);
  }
  buffer_.push_back(record.personal ? '\1' : '\0');
  const XXH128_hash_t hash = XXH3_128bits(buffer_.data(), buffer_.size());
  return {hash.low64, hash.high64};
}

}  // namespace conversion
