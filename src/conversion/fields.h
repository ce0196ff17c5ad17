#pragma once

#include <string>

#include "fieldtyp.h"

namespace conversion {

// Fills an empty record from one appointment line and consumes the line from the front:
// afterwards `line` holds what follows column 7's separator.
void GetFields(std::string& line, fieldtyp& record);

// "YYYY-MM-DD HH:MM" -> "MM/DD/YYYY HH:MM", taking the pieces from fixed positions.
void fixdatetime(std::string& text);

}  // namespace conversion
