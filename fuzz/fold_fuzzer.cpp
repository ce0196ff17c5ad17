// The pre-pass kernel in random blocks against the byte-by-byte model.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fold.h"
#include "format_reference.h"

// Feeds one input to the kernel in pieces and to the model in one go, both from the same starting
// quote state.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool starts_inside = provider.ConsumeBool();
  const auto split_seed = provider.ConsumeIntegral<std::uint32_t>();
  const std::string in = provider.ConsumeRemainingBytesAsString();

  conversion::FoldState expected_state{starts_inside};
  const std::string expected = conversion::reference::fold(in, expected_state);

  // Block sizes from 1 to 64, drawn from a small generator seeded by the input.
  std::uint32_t random = split_seed | 1u;
  // Carried from call to call, so quotes left open at the end of one block still count in the
  // next.
  conversion::FoldState state{starts_inside};
  std::string out(in.size(), '\0');
  std::size_t written = 0;
  for (std::size_t at = 0; at < in.size();) {
    random = random * 1103515245u + 12345u;
    // At least 1 and at most what is left, so the loop always advances: a draw of 40 with 10 bytes
    // left gives 10.
    const std::size_t block = std::min<std::size_t>((random >> 16) % 64 + 1, in.size() - at);
    written += conversion::fold_line_breaks(std::string_view(in).substr(at, block),
                                            out.data() + written, state);
    at += block;
  }
  out.resize(written);
  // The end state is compared too, as a wrong one would only show in later text.
  if (out != expected || state.inside_quotes != expected_state.inside_quotes) std::abort();
  return 0;
}
