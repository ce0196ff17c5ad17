// The pre-pass from file to file, as the run makes it (copy_folded over the run's own file
// wrappers), against a plain read/write copy loop with the same block size and against cp,
// all on the same file system, interleaved round by round.
//
//   prepass_file_benchmark EXPORT WORK_FOLDER [ROUNDS [BLOCK_SIZE]]
// BLOCK_SIZE (default: the run's) is for trying other sizes. Prints, per contender, the median wall
// and CPU time (user + system, cp's own included), and the median over the rounds of the pre-pass's
// time over the copy loop's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"
#include "fold.h"
#include "fold_copy.h"
#include "run_files.h"
#include "sticky_file_result.h"

extern char** environ;

namespace {

using namespace conversion;

struct Times {
  double wall = 0;
  double cpu = 0;
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double own_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

Times timed(const std::function<void()>& work) {
  const double wall = wall_seconds();
  const double cpu = own_cpu_seconds();
  work();
  return {wall_seconds() - wall, own_cpu_seconds() - cpu};
}

void copy_loop(const std::string& from, const std::string& to, std::size_t block_size) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (in < 0 || out < 0) fail("open");
  std::vector<char> block(block_size);
  for (;;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got < 0) fail("read");
    if (got == 0) break;
    if (::write(out, block.data(), static_cast<std::size_t>(got)) != got) fail("write");
  }
  ::close(out);
  ::close(in);
}

void prepass(FileSystem& files, const std::string& from, const std::string& to,
             std::size_t block_size) {
  StickyFileResult result;
  ExportFile in(files, result);
  IntermediateOutFile out(files, result);
  in.open(from);
  out.create(to);
  copy_folded(in, out, block_size);
  out.close();
  in.close();
  if (result.pending()) {
    std::fprintf(stderr, "the pre-pass failed on %s\n", result.latest()->path.c_str());
    std::exit(1);
  }
}

Times cp(const std::string& from, const std::string& to) {
  const double wall = wall_seconds();
  pid_t child = 0;
  std::string program = "cp";
  std::vector<char*> argv = {program.data(), const_cast<char*>(from.c_str()),
                             const_cast<char*>(to.c_str()), nullptr};
  if (posix_spawnp(&child, "cp", nullptr, nullptr, argv.data(), environ) != 0) fail("cp");
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || status != 0) fail("cp");
  return {wall_seconds() - wall, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

std::uint64_t size_of(const std::string& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) fail(file);
  return static_cast<std::uint64_t>(status.st_size);
}

// The size the pre-pass must give the export: folded in memory, block by block.
std::uint64_t folded_size(const std::string& from) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) fail("open");
  std::vector<char> block(1 << 20);
  FoldState state;
  std::uint64_t size = 0;
  for (;;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got < 0) fail("read");
    if (got == 0) break;
    size += fold_line_breaks(std::string_view(block.data(), static_cast<std::size_t>(got)),
                             block.data(), state);
  }
  ::close(in);
  return size;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: prepass_file_benchmark EXPORT WORK_FOLDER [ROUNDS [BLOCK_SIZE]]\n", stderr);
    return 2;
  }
  const std::string from = argv[1];
  const std::string folder = argv[2];
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  const std::size_t block_size =
      argc > 4 ? static_cast<std::size_t>(std::atol(argv[4])) : kFoldCopyBlockSize;
  const auto files = make_native_file_system();
  const std::string copied = folder + "/copy-loop.out";
  const std::string folded = folder + "/svcnvt.cvt";
  const std::string by_cp = folder + "/cp.out";

  std::vector<Times> copy_times, prepass_times, cp_times;
  std::vector<double> wall_ratios, cpu_ratios;
  prepass(*files, from, folded, block_size);  // the export in the page cache, the code paths warm
  for (int round = 0; round < rounds; ++round) {
    // Every contender writes a new file; the one it replaces is gone before the clock runs.
    ::unlink(copied.c_str());
    ::unlink(folded.c_str());
    ::unlink(by_cp.c_str());
    Times copy, fold, copy_by_cp;
    // Each round changes the order, so that neither gains from going first.
    if (round % 2 == 0) {
      copy = timed([&] { copy_loop(from, copied, block_size); });
      fold = timed([&] { prepass(*files, from, folded, block_size); });
    } else {
      fold = timed([&] { prepass(*files, from, folded, block_size); });
      copy = timed([&] { copy_loop(from, copied, block_size); });
    }
    copy_by_cp = cp(from, by_cp);
    copy_times.push_back(copy);
    prepass_times.push_back(fold);
    cp_times.push_back(copy_by_cp);
    wall_ratios.push_back(fold.wall / copy.wall);
    cpu_ratios.push_back(fold.cpu / copy.cpu);
  }
  // A contender that wrote less than the whole file would only look fast.
  const std::uint64_t export_size = size_of(from);
  const std::uint64_t must_fold_to = folded_size(from);
  if (size_of(copied) != export_size || size_of(by_cp) != export_size ||
      size_of(folded) != must_fold_to || export_size == 0) {
    std::fprintf(stderr,
                 "wrong sizes: export %llu, copy loop %llu, cp %llu, pre-pass %llu of %llu\n",
                 static_cast<unsigned long long>(export_size),
                 static_cast<unsigned long long>(size_of(copied)),
                 static_cast<unsigned long long>(size_of(by_cp)),
                 static_cast<unsigned long long>(size_of(folded)),
                 static_cast<unsigned long long>(must_fold_to));
    return 1;
  }
  ::unlink(copied.c_str());
  ::unlink(folded.c_str());
  ::unlink(by_cp.c_str());

  const auto report = [](const char* name, const std::vector<Times>& times) {
    std::vector<double> wall, cpu;
    for (const Times& t : times) {
      wall.push_back(t.wall);
      cpu.push_back(t.cpu);
    }
    std::printf("%s_wall=%.4f %s_cpu=%.4f\n", name, median(wall), name, median(cpu));
  };
  std::printf("block_size=%zu rounds=%d export_bytes=%llu prepass_bytes=%llu\n", block_size, rounds,
              static_cast<unsigned long long>(export_size),
              static_cast<unsigned long long>(must_fold_to));
  report("copy_loop", copy_times);
  report("prepass", prepass_times);
  report("cp", cp_times);
  std::printf("ratio_wall=%.3f ratio_cpu=%.3f\n", median(wall_ratios), median(cpu_ratios));
  return 0;
}
