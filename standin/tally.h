#pragma once

#include <windows.h>

#include <oaidl.h>

#include <vector>

namespace standin {

// A count of what the appointments held, cheap enough for exports far too large to journal.
// Each appointment adds itself at its final release; when the DLL leaves the process one line
//   appointments=N characters=C
// is appended to the file named by A5_STANDIN_TALLY (nothing when it is unset), C being the
// UTF-16 units of all the text properties that those appointments held.
void tally_appointment(const std::vector<VARIANT>& properties);
void write_tally();

}  // namespace standin
