/*
 * Times the line-break fold, a reference version of the same rule, the line reader and the field
 * splitter on data built in memory. The two fold benchmarks take an index from 0 to 2 that picks
 * both the input and its label, so their rows can be set side by side. The line reader runs over
 * the first input after folding, and the field splitter over one fixed line. Byte rates count the
 * input read, not the output written.
 */
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "fields.h"
#include "fold.h"
#include "format_reference.h"
#include "line_reader.h"

namespace {

using namespace conversion;

constexpr std::size_t kDataSize = 8 * 1024 * 1024;
constexpr std::size_t kBlockSize = 64 * 1024;

// Appointment lines as an export holds them: twelve quotes a line, every fourth text of
// two lines.
std::string export_like() {
  std::string data;
  for (std::size_t i = 0; data.size() < kDataSize; ++i) {
    data += R"(1,"alpha","2001-06-04 14:00","2001-06-04 15:30","Budget review)";
    // This CR LF falls inside an open quote, so the fold has to act on it; the one that ends the
    // record falls outside.
    data += i % 4 == 0 ? "\r\nRoom 4, bring the slides" : ", Room 4";
    data += R"(","beta","gamma",0)"
            "\r\n";
  }
  return data;
}

// Text with line ends and no quote at all.
std::string without_quotes() {
  std::string data;
  while (data.size() < kDataSize) data += "The quick brown fox jumps over the lazy dog.\r\n";
  return data;
}

// Every byte one the pre-pass acts on: the worst case for scanning ahead.
std::string dense() {
  std::mt19937 random(1);
  const std::string_view alphabet = "\"\r\n\"\r\nab";
  std::string data(kDataSize, '\0');
  // The alphabet has eight characters, so quote, CR and LF each come up 2 times in 8, a and b once
  // each. The fixed seed repeats the same bytes in every run.
  for (char& c : data) c = alphabet[random() % alphabet.size()];
  return data;
}

const std::string& data_set(std::int64_t which) {
  // The first call builds all three sets, whichever is asked for, so callers fetch theirs before
  // the timed loop. The order must match the names in label().
  static const std::string sets[] = {export_like(), without_quotes(), dense()};
  return sets[which];
}

void label(benchmark::State& state) {
  static const char* const names[] = {"export_like", "without_quotes", "dense"};
  state.SetLabel(names[state.range(0)]);
}

void BM_FoldKernel(benchmark::State& state) {
  const std::string_view in = data_set(state.range(0));
  // One block of output is enough: folding replaces or drops bytes and adds none, and each block
  // overwrites the last.
  std::string out(kBlockSize, '\0');
  for (auto _ : state) {
    // Carried from block to block, since a quote may still be open where a block ends, and new for
    // each pass.
    FoldState fold_state;
    std::size_t written = 0;
    for (std::size_t at = 0; at < in.size(); at += kBlockSize) {
      written += fold_line_breaks(in.substr(at, kBlockSize), out.data(), fold_state);
    }
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
  label(state);
}
BENCHMARK(BM_FoldKernel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_FoldByteByByte(benchmark::State& state) {
  const std::string_view in = data_set(state.range(0));
  for (auto _ : state) {
    FoldState fold_state;
    std::size_t written = 0;
    for (std::size_t at = 0; at < in.size(); at += kBlockSize) {
      written += reference::fold(in.substr(at, kBlockSize), fold_state).size();
    }
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
  label(state);
}
BENCHMARK(BM_FoldByteByByte)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

std::string folded_export() {
  const std::string& in = data_set(0);
  std::string out(in.size(), '\0');
  FoldState fold_state;
  out.resize(fold_line_breaks(in, out.data(), fold_state));
  return out;
}

void BM_LineReader(benchmark::State& state) {
  static const std::string data = folded_export();
  for (auto _ : state) {
    // Reading uses up the source, so each pass needs a new one.
    MemoryByteSource source(data);
    LineReader reader(source);
    while (!reader.eof()) benchmark::DoNotOptimize(reader.read_line());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_LineReader)->Unit(benchmark::kMillisecond);

void BM_GetFields(benchmark::State& state) {
  const std::string line = R"(1,"alpha","2001-06-04 14:00","2001-06-04 15:30","Budget review)"
                           "\xfe"
                           R"(Room 4, bring the slides","beta","gamma",0)";
  for (auto _ : state) {
    // The copy is made inside the loop, so its cost is part of the figure.
    std::string copy = line;
    fieldtyp record;
    GetFields(copy, record);
    benchmark::DoNotOptimize(record);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_GetFields);

}  // namespace
