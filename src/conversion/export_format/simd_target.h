#pragma once

// The few compiler-specific bits of the pre-pass kernels, so that the rest reads the same to
// every compiler: a function compiled for a wider instruction set than the build's, the CPU's
// identification, and 64-bit moves that 32-bit x86 lacks.

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#define A5_X86 1
#define A5_X86_64 1
#elif defined(__i386__) || defined(_M_IX86)
#define A5_X86 1
#define A5_X86_64 0
#else
#define A5_X86 0
#define A5_X86_64 0
#endif

#if A5_X86
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#include <immintrin.h>
#endif

// The function may use these instruction sets ("avx2,pclmul"); it runs only after the
// dispatcher has found them. MSVC needs no such mark.
#if defined(_MSC_VER) && !defined(__clang__)
#define A5_TARGET(features)
#else
#define A5_TARGET(features) __attribute__((target(features)))
#endif

namespace conversion::simd {

#if A5_X86

struct CpuidRegisters {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

inline CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  CpuidRegisters r;
#if defined(_MSC_VER) && !defined(__clang__)
  int values[4];
  __cpuidex(values, static_cast<int>(leaf), static_cast<int>(subleaf));
  r = {static_cast<std::uint32_t>(values[0]), static_cast<std::uint32_t>(values[1]),
       static_cast<std::uint32_t>(values[2]), static_cast<std::uint32_t>(values[3])};
#else
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, subleaf, a, b, c, d);
  r = {a, b, c, d};
#endif
  return r;
}

// Which register states the operating system saves; only callable when cpuid says OSXSAVE.
A5_TARGET("xsave") inline std::uint64_t enabled_register_states() {
  return static_cast<std::uint64_t>(_xgetbv(0));
}

// 64 bits into and out of the low half of an SSE register, on 32-bit x86 too.
A5_TARGET("sse2") inline __m128i to_xmm(std::uint64_t value) {
#if A5_X86_64
  return _mm_cvtsi64_si128(static_cast<long long>(value));
#else
  return _mm_set_epi32(0, 0, static_cast<int>(value >> 32), static_cast<int>(value));
#endif
}

A5_TARGET("sse2") inline std::uint64_t from_xmm(__m128i value) {
#if A5_X86_64
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(value));
#else
  const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(value));
  const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(value, 4)));
  return (std::uint64_t{high} << 32) | low;
#endif
}

// Bit i of the result is the XOR of bits 0 to i: a carry-less multiply by all ones.
A5_TARGET("sse2,pclmul") inline std::uint64_t prefix_xor(std::uint64_t bits) {
  return from_xmm(_mm_clmulepi64_si128(to_xmm(bits), _mm_set1_epi8(static_cast<char>(0xFF)), 0));
}

#endif  // A5_X86

}  // namespace conversion::simd
