// The UTF-8 check in random blocks against a plain decoder that works out each code point.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "utf8_check.h"

namespace {

struct Verdict {
  std::optional<std::uint64_t> fault;
  bool multibyte = false;
};

// Decodes each sequence to its code point, then refuses overlong forms, surrogates and code
// points above U+10FFFF.
Verdict plain_check(std::string_view text) {
  Verdict verdict;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++at;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07u;
    } else {
      verdict.fault = at;
      return verdict;
    }
    for (std::size_t i = 1; i < length; ++i) {
      if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
        verdict.fault = at;
        return verdict;
      }
      code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
    }
    const std::uint32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < shortest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      verdict.fault = at;
      return verdict;
    }
    verdict.multibyte = true;
    at += length;
  }
  return verdict;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto split_seed = provider.ConsumeIntegral<std::uint32_t>();
  const std::string in = provider.ConsumeRemainingBytesAsString();

  conversion::Utf8Check whole;
  whole.add(in);
  whole.finish();

  // Block sizes from 1 to 64, drawn from a small generator seeded by the input.
  std::uint32_t random = split_seed | 1u;
  conversion::Utf8Check split;
  for (std::size_t at = 0; at < in.size();) {
    random = random * 1103515245u + 12345u;
    const std::size_t block = std::min<std::size_t>((random >> 16) % 64 + 1, in.size() - at);
    split.add(std::string_view(in).substr(at, block));
    at += block;
  }
  split.finish();

  const Verdict expected = plain_check(in);
  for (const conversion::Utf8Check* check : {&whole, &split}) {
    if (check->fault() != expected.fault) std::abort();
    // Before a fault a sequence of more than one byte may have been seen; after, never looked.
    if (!expected.fault && check->has_multibyte() != expected.multibyte) std::abort();
  }
  if (whole.has_multibyte() != split.has_multibyte()) std::abort();
  if (whole.example() != split.example()) std::abort();
  if (whole.looks_like_utf8()) {
    // The example is a valid piece of the text, holding a character of more than one byte.
    const Verdict example = plain_check(whole.example());
    if (example.fault || !example.multibyte || in.find(whole.example()) == std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
