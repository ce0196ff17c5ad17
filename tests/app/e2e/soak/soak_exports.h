#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace soak {

// A small made-up export: a header line, then a few appointment records with the format's
// odd corners in some of them (line breaks and quotes inside texts, Latin-1 bytes, bad
// dates, blank and short lines, LF-only line ends, a Ctrl-Z with bytes after it). With
// `impossible_dates` its first record has a start and an end date that no calendar has, so
// that a date check of the server has a date to refuse.
std::string generate_export(std::mt19937_64& random, bool impossible_dates);

}  // namespace soak
