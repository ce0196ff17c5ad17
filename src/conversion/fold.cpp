/*
 * Picks, at run time, the line-break folding kernel that the processor and operating system can
 * run, and sends calls to it. The CPU checks fill a table ordered by preference, the first usable
 * entry is chosen, and fold_line_breaks keeps its function pointer, so detection runs once per
 * process.
 */
#include "fold.h"

#include <array>

#include "fold_kernels.h"
#include "simd_target.h"

namespace conversion {

namespace {

#if A5_X86

struct CpuOffers {
  bool avx2 = false;
  bool avx512_vbmi2 = false;
};

bool bit(std::uint32_t value, int index) { return ((value >> index) & 1U) != 0; }

CpuOffers what_the_cpu_offers() {
  CpuOffers offers;
  const simd::CpuidRegisters basic = simd::cpuid(0, 0);
  // Leaf 7 is read below, so a CPU whose highest leaf is lower gets no wide kernel.
  if (basic.eax < 7) return offers;
  const simd::CpuidRegisters leaf1 = simd::cpuid(1, 0);
  const bool pclmul = bit(leaf1.ecx, 1);
  const bool popcnt = bit(leaf1.ecx, 23);
  const bool osxsave = bit(leaf1.ecx, 27);
  if (!pclmul || !popcnt || !osxsave) return offers;
  // The wide registers are usable only where the operating system saves them.
  const std::uint64_t states = simd::enabled_register_states();
  const bool ymm_saved = (states & 0x6) == 0x6;
  // All the bits of the mask must be set: states of 0x7 give 0x6 under both masks, so ymm passes
  // and zmm fails.
  const bool zmm_saved = (states & 0xE6) == 0xE6;
  const simd::CpuidRegisters leaf7 = simd::cpuid(7, 0);
  offers.avx2 = ymm_saved && bit(leaf1.ecx, 28) && bit(leaf7.ebx, 5);
  offers.avx512_vbmi2 =
      offers.avx2 && zmm_saved && bit(leaf7.ebx, 16) && bit(leaf7.ebx, 30) && bit(leaf7.ecx, 6);
  return offers;
}

std::array<FoldKernelInfo, 3> find_kernels() {
  const CpuOffers offers = what_the_cpu_offers();
  // Order is preference; the portable entry stays last and usable, so the search always finds one.
  return {{{"avx512", fold_line_breaks_avx512, offers.avx512_vbmi2},
           {"avx2", fold_line_breaks_avx2, offers.avx2},
           {"portable", fold_line_breaks_portable, true}}};
}

#else

std::array<FoldKernelInfo, 1> find_kernels() {
  return {{{"portable", fold_line_breaks_portable, true}}};
}

#endif

}  // namespace

std::span<const FoldKernelInfo> fold_kernels() {
  // Static, so the returned span and references into it stay valid.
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
