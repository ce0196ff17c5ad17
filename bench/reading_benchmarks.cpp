// The line reader and GetFields on a folded, generated export, each against a memchr scan
// of the same bytes: for CR over the whole data, and for the quotes of each line.
// bench/compare.sh turns the medians into ratios.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "export_check.h"
#include "export_generator.h"
#include "fields.h"
#include "fold.h"
#include "line_reader.h"

namespace {

using namespace conversion;

constexpr std::size_t kAppointments = 65000;  // about 8 MB of export

const std::string& folded_export() {
  static const std::string folded = [] {
    const std::string data = testdata::generate_export(1, kAppointments);
    std::string out(data.size(), '\0');
    FoldState state;
    out.resize(fold_line_breaks(data, out.data(), state));
    return out;
  }();
  return folded;
}

// The lines that the import hands to GetFields.
const std::vector<std::string_view>& appointment_lines() {
  static const std::vector<std::string_view> lines = [] {
    std::vector<std::string_view> found;
    LineReader reader{std::string_view(folded_export())};
    reader.read_line_view();
    while (!reader.eof()) {
      const std::string_view line = reader.read_line_view();
      if (line.size() > 20) found.push_back(line);
    }
    return found;
  }();
  return lines;
}

std::size_t bytes_of(const std::vector<std::string_view>& lines) {
  std::size_t bytes = 0;
  for (const auto line : lines) bytes += line.size();
  return bytes;
}

void BM_MemchrScanForCR(benchmark::State& state) {
  const std::string& data = folded_export();
  for (auto _ : state) {
    std::size_t lines = 0;
    const char* at = data.data();
    const char* const end = at + data.size();
    while (const void* hit = std::memchr(at, kCR, static_cast<std::size_t>(end - at))) {
      at = static_cast<const char*>(hit) + 1;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_MemchrScanForCR)->Unit(benchmark::kMicrosecond);

// The data read where it stands, lines handed out as views.
void BM_LineReaderInPlace(benchmark::State& state) {
  const std::string& data = folded_export();
  for (auto _ : state) {
    LineReader reader{std::string_view(data)};
    std::size_t bytes = 0;
    while (!reader.eof()) bytes += reader.read_line_view().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_LineReaderInPlace)->Unit(benchmark::kMicrosecond);

// As the import reads its file: copied in 64 KiB blocks, lines handed out as views.
void BM_LineReaderBlocks(benchmark::State& state) {
  const std::string& data = folded_export();
  for (auto _ : state) {
    MemoryByteSource source(data);
    LineReader reader(source);
    std::size_t bytes = 0;
    while (!reader.eof()) bytes += reader.read_line_view().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_LineReaderBlocks)->Unit(benchmark::kMicrosecond);

// The first way of reading: a new string for every line.
void BM_LineReaderNewStrings(benchmark::State& state) {
  const std::string& data = folded_export();
  for (auto _ : state) {
    MemoryByteSource source(data);
    LineReader reader(source);
    std::size_t bytes = 0;
    while (!reader.eof()) bytes += reader.read_line().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_LineReaderNewStrings)->Unit(benchmark::kMicrosecond);

// What cutting a line needs at least: a memchr for each of its quotes.
void BM_MemchrScanForQuotes(benchmark::State& state) {
  const auto& lines = appointment_lines();
  for (auto _ : state) {
    std::size_t quotes = 0;
    for (const std::string_view line : lines) {
      const char* at = line.data();
      const char* const end = at + line.size();
      while (const void* hit = std::memchr(at, kQuote, static_cast<std::size_t>(end - at))) {
        at = static_cast<const char*>(hit) + 1;
        ++quotes;
      }
    }
    benchmark::DoNotOptimize(quotes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_of(lines)));
}
BENCHMARK(BM_MemchrScanForQuotes)->Unit(benchmark::kMicrosecond);

// The check of what is not read whole, on the export as it is (before the pre-pass), in the
// run's blocks of 256 KiB: against the quote scan above, what its one pass over the bytes costs.
void BM_ExportCheck(benchmark::State& state) {
  static const std::string data = testdata::generate_export(1, kAppointments);
  constexpr std::size_t kBlock = 256 * 1024;
  for (auto _ : state) {
    ExportCheck check;
    for (std::size_t at = 0; at < data.size(); at += kBlock) {
      check.add(std::string_view(data).substr(at, kBlock));
    }
    benchmark::DoNotOptimize(check.finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ExportCheck)->Unit(benchmark::kMicrosecond);

// As the import does it: one record, emptied and filled for every line.
void BM_GetFields(benchmark::State& state) {
  const auto& lines = appointment_lines();
  fieldtyp record;
  for (auto _ : state) {
    for (const std::string_view line : lines) {
      empty_record(record);
      benchmark::DoNotOptimize(GetFields(line, record));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_of(lines)));
}
BENCHMARK(BM_GetFields)->Unit(benchmark::kMicrosecond);

// The first way: a copy of the line consumed in place and a new record for every line.
void BM_GetFieldsNewRecords(benchmark::State& state) {
  const auto& lines = appointment_lines();
  for (auto _ : state) {
    for (const std::string_view line : lines) {
      std::string copy(line);
      fieldtyp record;
      GetFields(copy, record);
      benchmark::DoNotOptimize(record);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_of(lines)));
}
BENCHMARK(BM_GetFieldsNewRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
