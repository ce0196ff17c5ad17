// What one progress record costs, apart from the run: the keeper's record() after every
// appointment (entry text, checksum, clock read, the write into the mapped view), its parts
// alone, and the fixed costs (the export's fingerprint, making the file, a flush).
// bench/progress-compare.sh runs it after the whole runs.
//   progress_record_benchmark.exe EXPORT WORK_FOLDER [RECORDS]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "file_system.h"
#include "progress_keeper.h"
#include "progress_record.h"
#include "win32_progress_store.h"

namespace {

// Divides the counter's ticks by its ticks per second. The zero point is arbitrary, so only the
// difference of two readings means anything.
double seconds_now() {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER count{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: progress_record_benchmark EXPORT WORK_FOLDER [RECORDS]\n");
    return 2;
  }
  const int records = argc > 3 ? std::atoi(argv[3]) : 200000;
  const auto files = conversion::make_native_file_system();
  cli::Win32ProgressStore store;

  double started = seconds_now();
  conversion::OsError error = 0;
  const auto identity = cli::identify_export(argv[1], *files, store, error);
  if (!identity) return 1;
  std::printf("the export's fingerprint (%llu bytes): %.1f ms\n",
              static_cast<unsigned long long>(identity->size), (seconds_now() - started) * 1e3);

  const std::string path = std::string(argv[2]) + "\\benchmark-progress.txt";
  // begin() below must meet no file of an earlier run, as any answer but go_on ends the benchmark.
  // When there is no such file the call fails, and that is ignored.
  DeleteFileA(path.c_str());
  cli::ProgressKeeper keeper(store, path, *files, [] { return std::chrono::steady_clock::now(); });
  started = seconds_now();
  if (keeper.begin(*identity, 0).kind != cli::ProgressKeeper::Start::Kind::go_on) return 1;
  std::printf("a new progress file (written, flushed, renamed, mapped): %.1f ms\n",
              (seconds_now() - started) * 1e3);

  started = seconds_now();
  // The numbers start at 1 and rise by one, as they do when a run records each appointment in
  // turn.
  for (int i = 1; i <= records; ++i) keeper.record(static_cast<std::uint64_t>(i));
  // Seconds over calls, times 1e6, gives microseconds: 0.5 s for 200000 records prints as 2.500 us
  // each.
  std::printf("record(), %d times, flushed every 2 s: %.3f us each\n", records,
              (seconds_now() - started) / records * 1e6);
  started = seconds_now();
  // The flush is timed through close(), so its figure holds everything close() does. The figure
  // for record() is already printed and stays free of it.
  keeper.close();
  std::printf("a flush: %.1f ms\n", (seconds_now() - started) * 1e3);

  started = seconds_now();
  std::size_t made = 0;
  for (int i = 1; i <= records; ++i) {
    // The sizes are summed and printed so that the making of the text has a visible result and
    // can't be optimised away.
    made += cli::progress_file::entry_line({static_cast<std::uint64_t>(i), 1, 0}).size();
  }
  std::printf("  of which the entry's text and checksum: %.3f us each (%zu bytes)\n",
              (seconds_now() - started) / records * 1e6, made);
  started = seconds_now();
  long long odd = 0;
  for (int i = 1; i <= records; ++i) {
    // The low bit of each reading goes into a printed sum, which keeps every clock read in the
    // loop.
    odd += std::chrono::steady_clock::now().time_since_epoch().count() & 1;
  }
  std::printf("  of which the clock read: %.3f us each (%lld)\n",
              (seconds_now() - started) / records * 1e6, odd);
  // This has to follow close(), because Windows refuses to delete a file that still has a mapped
  // view.
  DeleteFileA(path.c_str());
  return 0;
}
