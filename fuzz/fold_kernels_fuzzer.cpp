// Every pre-pass kernel that this CPU runs, against the byte-by-byte model, on arbitrary
// bytes cut into reads of arbitrary sizes, folded next to each other or each in place.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fold_kernels.h"
#include "format_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool starts_inside = provider.ConsumeBool();
  const bool in_place = provider.ConsumeBool();
  const auto split_seed = provider.ConsumeIntegral<std::uint32_t>();
  const auto longest_read = provider.ConsumeIntegralInRange<std::size_t>(1, 300);
  const std::string in = provider.ConsumeRemainingBytesAsString();

  conversion::FoldState expected_state{starts_inside};
  const std::string expected = conversion::reference::fold(in, expected_state);

  for (const conversion::FoldKernelInfo& kernel : conversion::fold_kernels()) {
    if (!kernel.usable) continue;
    // Read sizes from 1 to `longest_read`, drawn from a small generator seeded by the input.
    std::uint32_t random = split_seed | 1u;
    conversion::FoldState state{starts_inside};
    std::string out(in.size(), '\0');
    std::size_t written = 0;
    for (std::size_t at = 0; at < in.size();) {
      random = random * 1103515245u + 12345u;
      const std::size_t read = std::min((random >> 8) % longest_read + 1, in.size() - at);
      if (in_place) {
        std::string block = in.substr(at, read);
        const std::size_t count = kernel.run(block, block.data(), state);
        out.replace(written, count, block, 0, count);
        written += count;
      } else {
        written += kernel.run(std::string_view(in).substr(at, read), out.data() + written, state);
      }
      at += read;
    }
    out.resize(written);
    if (out != expected || state.inside_quotes != expected_state.inside_quotes) std::abort();
  }
  return 0;
}
