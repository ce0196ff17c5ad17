#pragma once

// SSE2 is part of every x86-64 processor: where it is there, scans look at sixteen bytes
// at a time; elsewhere their byte loops do all the work.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define A5_CONVERSION_SSE2 1
#else
#define A5_CONVERSION_SSE2 0
#endif
