/*
 * Checks, over blocks cut anywhere, whether the data is well-formed UTF-8, and collects a short
 * example of the text around its first multibyte sequence. add() keeps the continuation bytes
 * still needed, the range allowed for the next byte and the sequence's start between calls, so a
 * sequence may span blocks. Until a first multibyte sequence is complete, the last bytes seen are
 * kept too, so that the example can reach back into earlier blocks. finish() belongs after the
 * last block: only then is an incomplete sequence known to be a fault.
 */
#include "utf8_check.h"

#include <cstring>

namespace conversion {
namespace {

// The tail kept from earlier blocks: the reach before a sequence, and the longest sequence.
constexpr std::size_t kTailSize = Utf8Check::kExampleReach + 4;

unsigned char byte_at(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

bool ends_example(unsigned char byte) {
  return byte == ' ' || byte == '"' || byte == ',' || byte == '\r' || byte == '\n' || byte == '\t';
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The first byte of 0x80 or above at or after `at`, or the end. Exports are mostly ASCII.
std::size_t skip_ascii(std::string_view bytes, std::size_t at) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (at + 8 <= bytes.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    // One test covers eight bytes whatever the byte order; the byte loop below finds the exact
    // position and handles a remainder shorter than eight.
    if ((word & kHighBits) != 0) break;
    at += 8;
  }
  while (at < bytes.size() && byte_at(bytes, at) < 0x80) ++at;
  return at;
}

// Drops a sequence that the cut of the example left incomplete at its end.
void drop_incomplete_end(std::string& text) {
  // For a text ending in E2 82 the walk stops just after E2, which asks for 3 bytes where 2 stand,
  // so both are removed.
  std::size_t lead = text.size();
  while (lead > 0 && text.size() - lead < 4 &&
         is_continuation(static_cast<unsigned char>(text[lead - 1]))) {
    --lead;
  }
  if (lead == 0) return;
  const auto byte = static_cast<unsigned char>(text[lead - 1]);
  if (byte < 0xC0) return;
  const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
  if (lead - 1 + length > text.size()) text.resize(lead - 1);
}

}  // namespace

void Utf8Check::add(std::string_view bytes) {
  // Done before the loop: an example opened inside the loop takes its share of this block itself,
  // and would otherwise get bytes twice.
  if (example_open_) extend_example(bytes);
  std::size_t at = 0;
  while (!fault_ && at < bytes.size()) {
    if (continuations_needed_ == 0) {
      at = skip_ascii(bytes, at);
      if (at == bytes.size()) break;
      sequence_start_ = offset_ + at;
      const unsigned char lead = byte_at(bytes, at++);
      // The ranges that leave out overlong forms, surrogates and code points above U+10FFFF.
      lowest_ = 0x80;
      highest_ = 0xBF;
      if (lead >= 0xC2 && lead <= 0xDF) {
        continuations_needed_ = 1;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations_needed_ = 2;
        if (lead == 0xE0) lowest_ = 0xA0;
        if (lead == 0xED) highest_ = 0x9F;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations_needed_ = 3;
        if (lead == 0xF0) lowest_ = 0x90;
        if (lead == 0xF4) highest_ = 0x8F;
      } else {
        fault_ = sequence_start_;
      }
      continue;
    }
    const unsigned char byte = byte_at(bytes, at++);
    if (byte < lowest_ || byte > highest_) {
      fault_ = sequence_start_;
      break;
    }
    // A narrowed range holds for the first continuation byte only: E0 80 is a fault, but after E0
    // A0 the next byte may be 80.
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (--continuations_needed_ == 0 && !has_multibyte_) {
      has_multibyte_ = true;
      first_sequence_ends(bytes, at);
    }
  }
  if (!has_multibyte_) keep_tail(bytes);
  // Moved on last, because the sequence offsets above count from this block's start.
  offset_ += bytes.size();
}

void Utf8Check::finish() {
  if (!fault_ && continuations_needed_ > 0) fault_ = sequence_start_;
  continuations_needed_ = 0;
  if (example_open_) {
    example_open_ = false;
    drop_incomplete_end(example_);
  }
}

// The example: back from the sequence to where its text starts, then on to where it ends.
void Utf8Check::first_sequence_ends(std::string_view bytes, std::size_t end) {
  std::string before;
  if (end >= kTailSize) {
    before = bytes.substr(end - kTailSize, kTailSize);
  } else {
    before = tail_;
    before.append(bytes.substr(0, end));
  }
  // Measured in offsets of the whole data, as the sequence may have begun in the tail: a start at
  // 99, with a block from 100 and `end` 2, gives 3 bytes.
  const auto sequence_length = static_cast<std::size_t>(offset_ + end - sequence_start_);
  const std::size_t sequence_at = before.size() - sequence_length;
  std::size_t start = sequence_at;
  const std::size_t earliest = sequence_at > kExampleReach ? sequence_at - kExampleReach : 0;
  while (start > earliest && !ends_example(static_cast<unsigned char>(before[start - 1]))) {
    --start;
  }
  while (start < sequence_at && is_continuation(static_cast<unsigned char>(before[start]))) {
    ++start;
  }
  example_ = before.substr(start);
  tail_.clear();
  example_room_ = kExampleReach;
  example_open_ = true;
  extend_example(bytes.substr(end));
}

void Utf8Check::extend_example(std::string_view bytes) {
  std::size_t length = 0;
  while (length < bytes.size() && length < example_room_ && !ends_example(byte_at(bytes, length))) {
    ++length;
  }
  example_.append(bytes.substr(0, length));
  example_room_ -= length;
  // If neither a delimiter nor the full reach was met, the example stays open for the next block.
  if (length < bytes.size() || example_room_ == 0) {
    example_open_ = false;
    drop_incomplete_end(example_);
  }
}

void Utf8Check::keep_tail(std::string_view bytes) {
  if (bytes.size() >= kTailSize) {
    tail_.assign(bytes.substr(bytes.size() - kTailSize));
    return;
  }
  tail_.append(bytes);
  if (tail_.size() > kTailSize) tail_.erase(0, tail_.size() - kTailSize);
}

}  // namespace conversion
