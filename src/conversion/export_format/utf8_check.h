#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace conversion {

// Checks bytes handed in block after block for UTF-8, as one text: a sequence may span any
// block boundary. Stops checking at the first fault. Bytes 0xFE and 0xFF never stand in valid
// UTF-8, so the pre-pass's line break marker cannot be confused with a text of such a file.
class Utf8Check {
 public:
  void add(std::string_view bytes);
  // The end of the text: a sequence still open there is a fault.
  void finish();

  bool valid() const { return !fault_; }
  // Where the first faulty sequence starts, counted from 0.
  std::optional<std::uint64_t> fault() const { return fault_; }
  // Whether a sequence of more than one byte was seen (before any fault).
  bool has_multibyte() const { return has_multibyte_; }
  // The text around the first sequence of more than one byte, cut at a space, a quote, a
  // comma or a line end, and to kExampleReach bytes each side of the sequence.
  const std::string& example() const { return example_; }
  // Valid throughout, with at least one character of more than one byte.
  bool looks_like_utf8() const { return valid() && has_multibyte_; }

  static constexpr std::size_t kExampleReach = 24;

 private:
  void first_sequence_ends(std::string_view bytes, std::size_t end);
  void extend_example(std::string_view bytes);
  void keep_tail(std::string_view bytes);

  std::uint64_t offset_ = 0;  // of the block being checked
  std::uint64_t sequence_start_ = 0;
  int continuations_needed_ = 0;
  unsigned char lowest_ = 0x80;
  unsigned char highest_ = 0xBF;
  std::optional<std::uint64_t> fault_;
  bool has_multibyte_ = false;
  // Up to kExampleReach bytes before the current block, while no example is taken yet.
  std::string tail_;
  std::string example_;
  std::size_t example_room_ = 0;  // bytes the example may still grow at its end
  bool example_open_ = false;     // its end lies in a later block
};

}  // namespace conversion
