/*
 * Turns a run phase into its word and appends that word as one line, opening and closing the file
 * in each call so that nothing stays buffered in the process.
 */
#include "phase_log.h"

#include <cstdio>

namespace conversion {

const char* phase_name(RunPhase phase) {
  switch (phase) {
    case RunPhase::ledger:
      return "ledger";
    case RunPhase::prepass:
      return "prepass";
    case RunPhase::posting:
      return "posting";
    case RunPhase::end:
      return "end";
  }
  return "?";
}

void append_phase(const std::string& path, RunPhase phase) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return;
  std::fputs(phase_name(phase), file);
  std::fputs("\n", file);
  std::fclose(file);
}

}  // namespace conversion
