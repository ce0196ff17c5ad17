#include "cpu_features.h"

namespace conversion {

namespace {

bool all_set(std::uint64_t word, std::uint64_t bits) { return (word & bits) == bits; }

}  // namespace

KernelSupport kernel_support(const CpuWords& words) {
  using namespace cpu_bit;
  KernelSupport support;
  if (words.highest_leaf < 7) return support;
  // Without OSXSAVE the system saves no wide register and XCR0 cannot be read at all.
  if (!all_set(words.leaf1_ecx, kPclmulqdq | kPopcnt | kOsxsave | kAvx)) return support;
  support.avx2 = all_set(words.xcr0, kYmmState) && all_set(words.leaf7_ebx, kAvx2);
  support.avx512 = support.avx2 && all_set(words.xcr0, kZmmState) &&
                   all_set(words.leaf7_ebx, kAvx512f | kAvx512bw) &&
                   all_set(words.leaf7_ecx, kAvx512vbmi2);
  return support;
}

}  // namespace conversion
