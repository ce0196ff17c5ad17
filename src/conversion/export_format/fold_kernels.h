#pragma once

// The pre-pass kernel in each of its forms. fold_line_breaks() runs the best one this CPU
// offers; the tests and benchmarks run each of them. Every form writes the same bytes and
// leaves the same state as the others, for any input cut anywhere.

#include <cstddef>
#include <span>
#include <string_view>

#include "fold.h"

namespace conversion {

using FoldKernel = std::size_t (*)(std::string_view in, char* out, FoldState& state);

struct FoldKernelInfo {
  const char* name;
  FoldKernel run;
  bool usable;  // this CPU (and its operating system) has what the kernel needs (cpu_features.h)
};

// Eight bytes at a time in general-purpose registers; runs anywhere.
std::size_t fold_line_breaks_portable(std::string_view in, char* out, FoldState& state);
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
// 64 bytes at a time: AVX2, PCLMULQDQ and POPCNT.
std::size_t fold_line_breaks_avx2(std::string_view in, char* out, FoldState& state);
#endif
#if defined(__x86_64__) || defined(_M_X64)
// 64 bytes at a time: AVX-512 BW and VBMI2 (byte compress), PCLMULQDQ and POPCNT. Only in
// 64-bit builds: 32-bit ones would ship it untested, as no 32-bit machine here has AVX-512.
std::size_t fold_line_breaks_avx512(std::string_view in, char* out, FoldState& state);
#endif

// Every kernel built into the program, the widest first.
std::span<const FoldKernelInfo> fold_kernels();
// The first usable one of them: what fold_line_breaks() runs.
const FoldKernelInfo& chosen_fold_kernel();

}  // namespace conversion
