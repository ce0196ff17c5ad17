#pragma once

// Which pre-pass kernels a CPU can run, decided from the words that identify it. The decision
// is a pure function of those words, so that it can be held against a table of CPUs other than
// the one it runs on.

#include <cstdint>

namespace conversion {

// The identification words the decision reads.
struct CpuWords {
  std::uint32_t highest_leaf = 0;  // cpuid leaf 0, eax
  std::uint32_t leaf1_ecx = 0;     // cpuid leaf 1, ecx
  std::uint32_t leaf7_ebx = 0;     // cpuid leaf 7 subleaf 0, ebx (meaningless below leaf 7)
  std::uint32_t leaf7_ecx = 0;     // cpuid leaf 7 subleaf 0, ecx
  std::uint64_t xcr0 = 0;          // the register states the system saves (needs OSXSAVE)
};

// Named bits of those words.
namespace cpu_bit {
inline constexpr std::uint32_t kPclmulqdq = 1U << 1;    // leaf 1 ecx
inline constexpr std::uint32_t kPopcnt = 1U << 23;      // leaf 1 ecx
inline constexpr std::uint32_t kOsxsave = 1U << 27;     // leaf 1 ecx
inline constexpr std::uint32_t kAvx = 1U << 28;         // leaf 1 ecx
inline constexpr std::uint32_t kAvx2 = 1U << 5;         // leaf 7 ebx
inline constexpr std::uint32_t kAvx512f = 1U << 16;     // leaf 7 ebx
inline constexpr std::uint32_t kAvx512bw = 1U << 30;    // leaf 7 ebx
inline constexpr std::uint32_t kAvx512vbmi2 = 1U << 6;  // leaf 7 ecx
// XCR0: SSE and AVX (YMM upper halves) state; opmask, ZMM upper halves and ZMM16-31.
inline constexpr std::uint64_t kYmmState = 0x6;
inline constexpr std::uint64_t kZmmState = 0xE0;
}  // namespace cpu_bit

struct KernelSupport {
  bool avx2 = false;    // AVX2, PCLMULQDQ, POPCNT, and the system saves YMM
  bool avx512 = false;  // all of that, AVX-512 F, BW and VBMI2, and the system saves ZMM too
  friend bool operator==(const KernelSupport&, const KernelSupport&) = default;
};

KernelSupport kernel_support(const CpuWords& words);

}  // namespace conversion
