#include "fold.h"

#include <array>

#include "cpu_features.h"
#include "fold_kernels.h"
#include "simd_target.h"

namespace conversion {

namespace {

#if A5_X86

// The words of the CPU this runs on; XCR0 only where the CPU says it may be read.
CpuWords read_cpu_words() {
  CpuWords words;
  words.highest_leaf = simd::cpuid(0, 0).eax;
  if (words.highest_leaf < 7) return words;
  words.leaf1_ecx = simd::cpuid(1, 0).ecx;
  const simd::CpuidRegisters leaf7 = simd::cpuid(7, 0);
  words.leaf7_ebx = leaf7.ebx;
  words.leaf7_ecx = leaf7.ecx;
  if ((words.leaf1_ecx & cpu_bit::kOsxsave) != 0) words.xcr0 = simd::enabled_register_states();
  return words;
}

#if A5_X86_64
std::array<FoldKernelInfo, 3> find_kernels() {
  const KernelSupport support = kernel_support(read_cpu_words());
  return {{{"avx512", fold_line_breaks_avx512, support.avx512},
           {"avx2", fold_line_breaks_avx2, support.avx2},
           {"portable", fold_line_breaks_portable, true}}};
}
#else
// 32-bit x86 leaves the AVX-512 kernel out: no 32-bit machine we test on has AVX-512.
std::array<FoldKernelInfo, 2> find_kernels() {
  const KernelSupport support = kernel_support(read_cpu_words());
  return {{{"avx2", fold_line_breaks_avx2, support.avx2},
           {"portable", fold_line_breaks_portable, true}}};
}
#endif

#else

std::array<FoldKernelInfo, 1> find_kernels() {
  return {{{"portable", fold_line_breaks_portable, true}}};
}

#endif

}  // namespace

std::span<const FoldKernelInfo> fold_kernels() {
  static const auto kernels = find_kernels();
  return kernels;
}

const FoldKernelInfo& chosen_fold_kernel() {
  static const FoldKernelInfo& chosen = []() -> const FoldKernelInfo& {
    for (const FoldKernelInfo& kernel : fold_kernels()) {
      if (kernel.usable) return kernel;
    }
    return fold_kernels().back();
  }();
  return chosen;
}

std::size_t fold_line_breaks(std::string_view in, char* out, FoldState& state) {
  static const FoldKernel run = chosen_fold_kernel().run;
  return run(in, out, state);
}

}  // namespace conversion
