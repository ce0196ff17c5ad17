// The line reader with random block sizes, short reads and a failing read, against a
// whole-buffer splitter.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "format_reference.h"
#include "line_reader.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using conversion::reference::ScriptedSource;
  FuzzedDataProvider provider(data, size);
  const auto block_size = provider.ConsumeIntegralInRange<std::size_t>(1, 70);
  std::vector<std::size_t> read_sizes;
  for (int i = provider.ConsumeIntegralInRange(0, 4); i > 0; --i) {
    read_sizes.push_back(provider.ConsumeIntegralInRange<std::size_t>(1, 80));
  }
  const bool fails = provider.ConsumeBool();
  const auto fail_at = provider.ConsumeIntegral<std::uint16_t>();
  const std::string text = provider.ConsumeRemainingBytesAsString();

  // A failing read ends the data where it happens.
  const std::size_t readable = fails ? std::min<std::size_t>(fail_at, text.size()) : text.size();
  const auto expected =
      conversion::reference::split_lines(std::string_view(text).substr(0, readable));

  ScriptedSource source(text, read_sizes, fails ? readable : ScriptedSource::kNeverFails);
  conversion::LineReader reader(source, block_size);
  for (const auto& line : expected.lines) {
    check(!reader.eof());
    check(reader.bytes_consumed() == line.start);
    check(reader.read_line() == line.text);
  }
  check(reader.eof());
  check(reader.read_line().empty());
  check(reader.stopped_at_ctrl_z() == expected.stopped_at_ctrl_z);
  const bool failure_reached = fails && !expected.stopped_at_ctrl_z;
  check(reader.take_error() == (failure_reached ? ScriptedSource::kReadError : 0));
  check(reader.take_error() == 0);
  return 0;
}
