// Speed of each pre-pass kernel against memcpy of the same bytes and against the rule run
// one byte at a time. Every run folds a whole buffer into another, as memcpy copies one.
//
//   fold_kernel_benchmarks [Google Benchmark flags]
// Names: memcpy/<MB>, fold/<kernel>/<data>/<MB>, byte_at_a_time/<data>/<MB>; <data> is
// export (a5genexport's appointments) or dense (quotes, CR and LF only).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "export_generator.h"
#include "fold.h"
#include "fold_kernels.h"

namespace {

using namespace conversion;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kInCache = 8 * kMiB;
constexpr std::size_t kOutOfCache = 256 * kMiB;

// The rule as its table reads, one byte at a time, into a buffer of the input's size.
std::size_t fold_byte_at_a_time(std::string_view in, char* out, FoldState& state) {
  std::size_t written = 0;
  for (const char byte : in) {
    if (byte == kQuote) {
      out[written++] = byte;
      state.inside_quotes = !state.inside_quotes;
    } else if (state.inside_quotes && byte == kCR) {
      out[written++] = kLineBreakMarker;
    } else if (!(state.inside_quotes && byte == kLF)) {
      out[written++] = byte;
    }
  }
  return written;
}

std::string export_data(std::size_t size) {
  testdata::ExportGenerator generator(1);
  std::string data = testdata::ExportGenerator::header();
  while (data.size() < size) generator.append_appointment(data);
  data.resize(size);
  return data;
}

// Nothing but bytes the rule acts on, in random order: no stretch to skip.
std::string dense_data(std::size_t size) {
  std::mt19937 random(1);
  const std::string_view alphabet = "\"\r\n";
  std::string data(size, '\0');
  for (char& c : data) c = alphabet[random() % alphabet.size()];
  return data;
}

const std::string& data_set(const std::string& kind, std::size_t size) {
  static std::map<std::pair<std::string, std::size_t>, std::string> made;
  auto [at, is_new] = made.try_emplace({kind, size});
  if (is_new) at->second = kind == "dense" ? dense_data(size) : export_data(size);
  return at->second;
}

std::string& output(std::size_t size) {
  static std::map<std::size_t, std::string> made;
  auto [at, is_new] = made.try_emplace(size);
  if (is_new) at->second.assign(size, '\0');  // touched now, not in the first iteration
  return at->second;
}

void run_fold(benchmark::State& bench, FoldKernel kernel, const std::string& in) {
  std::string& out = output(in.size());
  for (auto _ : bench) {
    FoldState state;
    benchmark::DoNotOptimize(kernel(in, out.data(), state));
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * in.size()));
}

void run_memcpy(benchmark::State& bench, std::size_t size) {
  const std::string& in = data_set("export", size);
  std::string& out = output(size);
  for (auto _ : bench) {
    std::memcpy(out.data(), in.data(), size);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * size));
}

void register_all() {
  for (const std::size_t size : {kInCache, kOutOfCache}) {
    const std::string mb = std::to_string(size / kMiB);
    benchmark::RegisterBenchmark(("memcpy/" + mb).c_str(), run_memcpy, size);
    for (const char* kind : {"export", "dense"}) {
      for (const FoldKernelInfo& kernel : fold_kernels()) {
        if (!kernel.usable) continue;
        benchmark::RegisterBenchmark(
            ("fold/" + std::string(kernel.name) + "/" + kind + "/" + mb).c_str(),
            [kernel, kind, size](benchmark::State& bench) {
              run_fold(bench, kernel.run, data_set(kind, size));
            });
      }
      benchmark::RegisterBenchmark(("byte_at_a_time/" + std::string(kind) + "/" + mb).c_str(),
                                   [kind, size](benchmark::State& bench) {
                                     run_fold(bench, fold_byte_at_a_time, data_set(kind, size));
                                   });
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::AddCustomContext("chosen_kernel", chosen_fold_kernel().name);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
