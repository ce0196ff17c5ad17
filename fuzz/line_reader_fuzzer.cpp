// The line reader with random block sizes, short reads and a failing read, against a
// whole-buffer splitter; lines taken as new strings, as views and into a reused string, and
// the buffer read in place.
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

  const auto way = fail_at % 3;
  ScriptedSource source(text, read_sizes, fails ? readable : ScriptedSource::kNeverFails);
  conversion::LineReader reader(source, block_size);
  std::string reused;
  for (const auto& line : expected.lines) {
    check(!reader.eof());
    check(reader.bytes_consumed() == line.start);
    if (way == 0) {
      check(reader.read_line() == line.text);
    } else if (way == 1) {
      check(reader.read_line_view() == line.text);
    } else {
      reader.read_line(reused);
      check(reused == line.text);
    }
  }
  check(reader.eof());
  check(reader.read_line().empty());
  check(reader.stopped_at_ctrl_z() == expected.stopped_at_ctrl_z);
  const bool failure_reached = fails && !expected.stopped_at_ctrl_z;
  check(reader.take_error() == (failure_reached ? ScriptedSource::kReadError : 0));
  check(reader.take_error() == 0);

  // The readable part read where it stands gives the same lines.
  const std::string_view in_place_data = std::string_view(text).substr(0, readable);
  conversion::LineReader in_place(in_place_data);
  for (const auto& line : expected.lines) {
    check(!in_place.eof());
    check(in_place.bytes_consumed() == line.start);
    check(in_place.read_line_view() == line.text);
  }
  check(in_place.eof());
  check(in_place.stopped_at_ctrl_z() == expected.stopped_at_ctrl_z);
  return 0;
}
