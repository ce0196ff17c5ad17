// The decision which pre-pass kernels a CPU runs, against a table of CPUs: each lacks one thing
// a kernel needs, in the CPU or in what the system saves. A wrong bit would otherwise quietly
// turn a kernel and its tests off, or pick a kernel that the CPU cannot run.
#include "cpu_features.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#if defined(__linux__) && defined(__x86_64__)
#include <fstream>
#include <set>
#include <sstream>

#include "fold_kernels.h"
#endif

namespace conversion {
namespace {

using namespace cpu_bit;

constexpr std::uint32_t kLeaf1All = kPclmulqdq | kPopcnt | kOsxsave | kAvx;
constexpr std::uint32_t kLeaf7EbxAll = kAvx2 | kAvx512f | kAvx512bw;
constexpr std::uint64_t kXcr0All = 0x1 | kYmmState | kZmmState;
// A CPU with everything, the system saving every state.
constexpr CpuWords kFull{7, kLeaf1All, kLeaf7EbxAll, kAvx512vbmi2, kXcr0All};

struct Cpu {
  const char* what;
  CpuWords words;
  KernelSupport expected;
};

constexpr KernelSupport kNone{false, false};
constexpr KernelSupport kAvx2Only{true, false};
constexpr KernelSupport kBoth{true, true};

CpuWords with(CpuWords words, std::uint32_t leaf1_ecx, std::uint32_t leaf7_ebx,
              std::uint32_t leaf7_ecx, std::uint64_t xcr0) {
  words.leaf1_ecx &= ~leaf1_ecx;
  words.leaf7_ebx &= ~leaf7_ebx;
  words.leaf7_ecx &= ~leaf7_ecx;
  words.xcr0 &= ~xcr0;
  return words;
}

// The full CPU without the bits given.
CpuWords without_leaf1(std::uint32_t bits) { return with(kFull, bits, 0, 0, 0); }
CpuWords without_leaf7(std::uint32_t ebx, std::uint32_t ecx) { return with(kFull, 0, ebx, ecx, 0); }
CpuWords without_states(std::uint64_t bits) { return with(kFull, 0, 0, 0, bits); }

TEST(KernelSupport, FollowsEveryBitTheKernelsNeed) {
  CpuWords old_cpu = kFull;
  old_cpu.highest_leaf = 6;  // leaf 7's words are then whatever the CPU answers for leaf 6
  CpuWords no_osxsave_but_states = without_leaf1(kOsxsave);

  const Cpu cpus[] = {
      {"everything", kFull, kBoth},
      {"nothing", CpuWords{}, kNone},
      {"no leaf 7", old_cpu, kNone},
      {"AVX-512, but the system saves no opmask, ZMM upper halves or ZMM16-31",
       without_states(kZmmState), kAvx2Only},
      {"AVX-512, but the system saves no opmask", without_states(0x20), kAvx2Only},
      {"AVX-512, but the system saves no ZMM upper halves", without_states(0x40), kAvx2Only},
      {"AVX-512, but the system saves no ZMM16-31", without_states(0x80), kAvx2Only},
      {"AVX2, but the system saves no YMM upper halves", without_states(0x4), kNone},
      {"AVX2, but the system saves no SSE state", without_states(0x2), kNone},
      {"no OSXSAVE, whatever XCR0 would say", no_osxsave_but_states, kNone},
      {"no AVX", without_leaf1(kAvx), kNone},
      {"no PCLMULQDQ", without_leaf1(kPclmulqdq), kNone},
      {"no POPCNT", without_leaf1(kPopcnt), kNone},
      {"no AVX2", without_leaf7(kAvx2, 0), kNone},
      {"AVX-512 F and BW without VBMI2", without_leaf7(0, kAvx512vbmi2), kAvx2Only},
      {"AVX-512 F and VBMI2 without BW", without_leaf7(kAvx512bw, 0), kAvx2Only},
      {"AVX-512 BW and VBMI2 without F", without_leaf7(kAvx512f, 0), kAvx2Only},
      {"AVX2 without any of AVX-512", without_leaf7(kAvx512f | kAvx512bw, kAvx512vbmi2), kAvx2Only},
      {"every bit of the words set",
       CpuWords{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, ~0ULL}, kBoth},
  };
  for (const Cpu& cpu : cpus) {
    const KernelSupport got = kernel_support(cpu.words);
    EXPECT_EQ(got.avx2, cpu.expected.avx2) << cpu.what;
    EXPECT_EQ(got.avx512, cpu.expected.avx512) << cpu.what;
  }
}

#if defined(__linux__) && defined(__x86_64__)
// What this machine's CPU reads as, against what the system says of it: Linux lists only the
// features that both the CPU has and the system has enabled (the wide register states included).
TEST(KernelSupport, TheKernelsUsableHereAreThoseTheSystemListsTheFeaturesFor) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  std::set<std::string> flags;
  while (std::getline(cpuinfo, line)) {
    if (!line.starts_with("flags")) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string flag; words >> flag;) flags.insert(flag);
    break;
  }
  ASSERT_FALSE(flags.empty()) << "no flags line in /proc/cpuinfo";
  const auto has = [&flags](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (!flags.contains(name)) return false;
    }
    return true;
  };
  const bool avx2 = has({"avx", "avx2", "pclmulqdq", "popcnt"});
  const bool avx512 = avx2 && has({"avx512f", "avx512bw", "avx512_vbmi2"});
  for (const FoldKernelInfo& kernel : fold_kernels()) {
    const std::string name = kernel.name;
    const bool listed = name == "avx512" ? avx512 : name == "avx2" ? avx2 : true;
    EXPECT_EQ(kernel.usable, listed) << name;
  }
}
#endif

}  // namespace
}  // namespace conversion
