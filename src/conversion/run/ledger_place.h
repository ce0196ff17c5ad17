#pragma once

#include <string>

#include "file_system.h"

namespace conversion {

// The environment variable that names a ledger for every conversion of the process (an
// administrator converting for several users from one Windows account gives each its own).
inline constexpr const char* kLedgerVariable = "A5CONVERT_LEDGER";

// Where the user's ledger lives by default: "Agendra 5 Converter\appointments.ledger" in the
// folder that roams with the user, so that it follows the user from machine to machine as
// the calendar does. Empty when the system has no such folder.
std::string default_ledger_path(FileSystem& files);

// The ledger a program uses: `named` when given (an option, or the environment variable),
// else the default.
std::string ledger_path(FileSystem& files, const std::string& named);

}  // namespace conversion
