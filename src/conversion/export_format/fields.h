#pragma once

#include <array>
#include <string>
#include <string_view>

#include "fieldtyp.h"

namespace conversion {

// One appointment line cut into its columns by their quotes, before any reformatting.
// The views point into the line that was cut.
struct LineColumns {
  std::string_view column1;                // the line's first character; empty for ""
  std::array<std::string_view, 6> quoted;  // the texts of columns 2 to 7, in order
  std::string_view rest;                   // what follows column 7's separator
};

// Cuts a line the way GetFields reads it: the first quote after a column's opening quote
// ends the column, and a column with no quote left is empty.
LineColumns split_columns(std::string_view line);

// Fills an empty record from the columns of one appointment line, as GetFields does.
void fill_record(const LineColumns& columns, fieldtyp& record);

// Fills an empty record from one appointment line and consumes the line from the front:
// afterwards `line` holds what follows column 7's separator.
void GetFields(std::string& line, fieldtyp& record);
// The same for a line that is left as it is: returns what follows column 7's separator.
std::string_view GetFields(std::string_view line, fieldtyp& record);

// "YYYY-MM-DD HH:MM" -> "MM/DD/YYYY HH:MM", taking the pieces from fixed positions.
void fixdatetime(std::string& text);
// The same from `date` into `out`.
void fixdatetime(std::string_view date, std::string& out);

}  // namespace conversion
