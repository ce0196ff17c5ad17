#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "run_host.h"

namespace cli {

using Seconds = std::chrono::duration<double>;

// "0.4 s" (or "12 s" without tenths) below a minute, then "2:05" or "1:02:05".
std::string duration_text(Seconds duration, bool tenths = true);

// How far the import of this run has come: the share of the intermediate file read, the
// appointments posted (those passed over by --skip not counted), the rate and the time left,
// estimated from the bytes still to read.
struct ImportStatus {
  conversion::ImportProgress start;  // as the import began: only the header line read
  conversion::ImportProgress now;
  std::uint64_t posted = 0;
  Seconds elapsed{};  // since the import began
};

std::string progress_line(const ImportStatus& status);

}  // namespace cli
