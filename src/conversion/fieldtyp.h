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

// Makes the record empty, as a new one is, keeping the storage of its texts for the next.
inline void empty_record(fieldtyp& record) {
  record.personal = false;
  record.text2.clear();
  record.startdate.clear();
  record.enddate.clear();
  record.subject.clear();
  record.bodytext.clear();
  record.text6.clear();
  record.text7.clear();
  record.flag8 = false;
}

}  // namespace conversion
