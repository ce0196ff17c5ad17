// What the ledger costs. First its memory: the bytes it holds per recorded appointment once a
// ledger of 1,000,000 appointments is open, and the most the heap held while it was read
// (counted by this program's operator new); the program ends with exit code 1 when either is
// above 32 bytes. Then its time: one appointment's fingerprint and entry line against memcpy of
// the texts the fingerprint is made of, over the records of a generated export, in interleaved
// repetitions; the ratio is the median of the rounds' ratios of CPU time. The fingerprints fail
// when they allocate once warm.
//
//   ledger_benchmark [Google Benchmark flags]   (default: 9 interleaved repetitions)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "export_generator.h"
#include "fakes/temp_folder.h"
#include "fields.h"
#include "file_system.h"
#include "fingerprint.h"
#include "fold.h"
#include "ledger.h"
#include "ledger_format.h"
#include "line_reader.h"

namespace {

// The heap as operator new and delete see it, in bytes asked for.
struct HeapCount {
  std::size_t now = 0;
  std::size_t peak = 0;
  std::uint64_t allocations = 0;
};

HeapCount& heap() {
  static HeapCount count;
  return count;
}

// Room before each block for its size, keeping the alignment that new promises.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* counted_new(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  HeapCount& count = heap();
  count.now += size;
  ++count.allocations;
  count.peak = std::max(count.peak, count.now);
  return static_cast<char*>(block) + kHeader;
}

void counted_delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  heap().now -= size;
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void operator delete(void* pointer) noexcept { counted_delete(pointer); }
void operator delete[](void* pointer) noexcept { counted_delete(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_delete(pointer); }

namespace {

using namespace conversion;

constexpr std::uint64_t kLedgerAppointments = 1'000'000;
constexpr double kMostBytesPerAppointment = 32;
constexpr std::size_t kSpeedAppointments = 20'000;

std::uint64_t mixed(std::uint64_t x) {  // splitmix64: fingerprints that look like hashes
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A ledger of that many different appointments, written in pieces, as a killed run leaves it:
// NULs to the end of its last chunk, which the open's reserve by the file's size counts too.
void write_ledger(const std::string& path, std::uint64_t appointments) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(ledger_format::kHead.data(), static_cast<std::streamsize>(ledger_format::kHead.size()));
  ledger_format::EntryLine line;
  for (std::uint64_t i = 0; i < appointments; ++i) {
    ledger_format::make_entry({mixed(2 * i), mixed(2 * i + 1)}, 1'700'000'000 + i, line);
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  const std::uint64_t size = ledger_format::kHead.size() + appointments * ledger_format::kEntrySize;
  const std::string unused(
      static_cast<std::size_t>((LedgerHandle::kChunk - size % LedgerHandle::kChunk) %
                               LedgerHandle::kChunk),
      '\0');
  out.write(unused.data(), static_cast<std::streamsize>(unused.size()));
}

struct MemoryFigures {
  std::uint64_t recorded = 0;
  std::size_t held = 0;  // memory_bytes()
  std::size_t peak = 0;  // the heap's most above what it held before
  std::size_t after = 0;
  double seconds = 0;  // the open's wall time
};

// Opens the ledger as a run does and counts the heap meanwhile.
MemoryFigures open_and_count(FileSystem& files, const std::string& path,
                             const std::string& export_path) {
  Ledger ledger(
      files, path, [] { return std::chrono::steady_clock::now(); },
      [] { return std::uint64_t{0}; });
  HeapCount& count = heap();
  const std::size_t before = count.now;
  count.peak = count.now;
  const auto started = std::chrono::steady_clock::now();
  const Ledger::Opening opening = ledger.open(export_path);
  MemoryFigures figures;
  figures.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  figures.peak = count.peak - before;
  figures.after = count.now - before;
  if (opening.kind != Ledger::Opening::Kind::ready) {
    std::fprintf(stderr, "the ledger did not open: %s\n", opening.message.c_str());
    return figures;
  }
  figures.recorded = ledger.contents().recorded();
  figures.held = ledger.contents().memory_bytes();
  ledger.close();
  return figures;
}

// The same file read without its size, as load() does when the source cannot tell it.
MemoryFigures load_without_size(FileSystem& files, const std::string& path) {
  OpenResult opened = files.open_export(path);
  MemoryFigures figures;
  if (!opened.file) return figures;
  LedgerContents contents;
  HeapCount& count = heap();
  const std::size_t before = count.now;
  count.peak = count.now;
  contents.load(*opened.file);
  figures.peak = count.peak - before;
  figures.after = count.now - before;
  figures.recorded = contents.recorded();
  figures.held = contents.memory_bytes();
  return figures;
}

double per(std::size_t bytes, std::uint64_t appointments) {
  return appointments == 0 ? 0 : static_cast<double>(bytes) / static_cast<double>(appointments);
}

bool measure_memory() {
  const fakes::TempFolder folder;
  const std::string path = folder.path("ledger.txt");
  write_ledger(path, kLedgerAppointments);
  const auto files = make_native_file_system();
  const MemoryFigures open = open_and_count(*files, path, folder.path("export.txt"));
  const MemoryFigures unsized = load_without_size(*files, path);
  std::printf(
      "ledger of %llu appointments (and a killed run's unused chunk), opened in %.2f s: "
      "memory_bytes() %.2f bytes per "
      "appointment, heap held after the open %.2f, heap's peak during the open %.2f (limit "
      "%.0f)\n",
      static_cast<unsigned long long>(open.recorded), open.seconds, per(open.held, open.recorded),
      per(open.after, open.recorded), per(open.peak, open.recorded), kMostBytesPerAppointment);
  std::printf(
      "  for comparison, loaded from a source that cannot tell its size: %.2f held, "
      "peak %.2f bytes per appointment\n",
      per(unsized.held, unsized.recorded), per(unsized.peak, unsized.recorded));
  if (open.recorded != kLedgerAppointments) {
    std::fprintf(stderr, "FAILED: %llu appointments read, not %llu\n",
                 static_cast<unsigned long long>(open.recorded),
                 static_cast<unsigned long long>(kLedgerAppointments));
    return false;
  }
  const double worst = std::max(per(open.held, open.recorded), per(open.peak, open.recorded));
  if (worst > kMostBytesPerAppointment) {
    std::fprintf(stderr, "FAILED: %.2f bytes per appointment, more than %.0f\n", worst,
                 kMostBytesPerAppointment);
    return false;
  }
  return true;
}

// The records a conversion fingerprints: a generated export, folded and parsed.
const std::vector<fieldtyp>& records() {
  static const std::vector<fieldtyp> parsed = [] {
    const std::string data = testdata::generate_export(1, kSpeedAppointments);
    std::string folded(data.size(), '\0');
    FoldState state;
    folded.resize(fold_line_breaks(data, folded.data(), state));
    std::vector<fieldtyp> found;
    LineReader reader{std::string_view(folded)};
    reader.read_line_view();
    while (!reader.eof()) {
      const std::string_view line = reader.read_line_view();
      if (line.size() <= 20) continue;
      fieldtyp record;
      GetFields(line, record);
      found.push_back(std::move(record));
    }
    return found;
  }();
  return parsed;
}

void BM_FingerprintAndEntry(benchmark::State& state) {
  const std::vector<fieldtyp>& all = records();
  FingerprintMaker maker;
  ledger_format::EntryLine line;
  std::uint64_t seconds = 1'765'800'000;
  for (const fieldtyp& record : all) maker.of(record);  // its buffer grows to the longest
  std::uint64_t allocations = 0;                        // the benchmark's own machinery left out
  for (auto _ : state) {
    const std::uint64_t before = heap().allocations;
    for (const fieldtyp& record : all) {
      ledger_format::make_entry(maker.of(record), ++seconds, line);
      benchmark::DoNotOptimize(line);
    }
    allocations += heap().allocations - before;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
  if (line[ledger_format::kEntrySize - 1] != '\n') state.SkipWithError("no entry line was made");
  // It runs for every appointment: once warm, it takes no memory of its own.
  if (allocations != 0) state.SkipWithError("allocations once warm");
}

void BM_MemcpyOfTheSameTexts(benchmark::State& state) {
  const std::vector<fieldtyp>& all = records();
  std::size_t longest = 0;
  for (const fieldtyp& record : all) {
    longest = std::max(longest, record.subject.size() + record.bodytext.size() +
                                    record.startdate.size() + record.enddate.size());
  }
  std::vector<char> buffer(longest);
  std::size_t copied = 0;
  for (auto _ : state) {
    for (const fieldtyp& record : all) {
      char* at = buffer.data();
      for (const std::string* text :
           {&record.subject, &record.bodytext, &record.startdate, &record.enddate}) {
        std::memcpy(at, text->data(), text->size());
        at += text->size();
      }
      copied += static_cast<std::size_t>(at - buffer.data());
      benchmark::DoNotOptimize(buffer.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
  if (copied == 0) state.SkipWithError("nothing was copied");
}

BENCHMARK(BM_FingerprintAndEntry);
BENCHMARK(BM_MemcpyOfTheSameTexts);

// The console's report, and each repetition's CPU time per appointment, in the order run.
class RoundsReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) failed = true;
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double nanoseconds = run.GetAdjustedCPUTime() *
                                 benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                 benchmark::GetTimeUnitMultiplier(run.time_unit);
      rounds[run.run_name.function_name].push_back(nanoseconds /
                                                   static_cast<double>(records().size()));
    }
  }
  std::map<std::string, std::vector<double>> rounds;
  bool failed = false;  // a benchmark ended with an error
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool report_ratio(const RoundsReporter& reporter) {
  const auto fingerprint = reporter.rounds.find("BM_FingerprintAndEntry");
  const auto baseline = reporter.rounds.find("BM_MemcpyOfTheSameTexts");
  if (fingerprint == reporter.rounds.end() || baseline == reporter.rounds.end()) return true;
  const std::size_t count = std::min(fingerprint->second.size(), baseline->second.size());
  if (count == 0) return false;
  std::vector<double> ratios;
  for (std::size_t i = 0; i < count; ++i) {
    ratios.push_back(fingerprint->second[i] / baseline->second[i]);
  }
  const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf(
      "fingerprint + entry line: %.1f ns per appointment; memcpy of the same texts: "
      "%.1f ns; ratio %.1fx (median of %zu interleaved rounds, %.1fx to %.1fx; %zu "
      "records of a5genexport --seed 1)\n",
      median(fingerprint->second), median(baseline->second), median(ratios), count, *lowest,
      *highest, records().size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!measure_memory()) return 1;
  std::vector<char*> arguments(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9";
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  const bool given = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
    return std::string_view(argument).starts_with("--benchmark_repetitions");
  });
  if (!given) {
    arguments.push_back(repetitions.data());
    arguments.push_back(interleaving.data());
  }
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  RoundsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return report_ratio(reporter) && !reporter.failed ? 0 : 1;
}
