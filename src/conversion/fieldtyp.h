#pragma once

#include <string>

namespace conversion {

// One appointment line of the export as the parser fills it and the poster reads it.
// Texts are 8-bit ANSI strings; any byte, NUL included, may stand in them.
struct fieldtyp {
  bool personal = false;
  std::string text2;
  std::string startdate;
  std::string enddate;
  std::string subject;
  std::string bodytext;
  std::string text6;
  std::string text7;
  bool flag8 = false;
};

}  // namespace conversion
