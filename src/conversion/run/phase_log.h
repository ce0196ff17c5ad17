#pragma once

#include <string>

#include "run_host.h"

namespace conversion {

// The environment variable that names a file to which a program appends the name of each
// phase it enters ("ledger", "prepass", "posting", "end"), one line each, written through at
// once: the kill tests learn from it where a killed run was. Unset: nothing is written.
inline constexpr const char* kPhaseLogVariable = "A5CONVERT_PHASE_LOG";

const char* phase_name(RunPhase phase);
// Appends the phase's name to the file; a failure is ignored, as the log serves only tests.
void append_phase(const std::string& path, RunPhase phase);

}  // namespace conversion
