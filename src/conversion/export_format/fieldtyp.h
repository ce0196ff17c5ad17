#pragma once

#include <string>

#include "text_encoding.h"

namespace conversion {

// One appointment line of the export as the parser fills it and the poster reads it.
// Texts are 8-bit strings in the export's encoding; any byte, NUL included, may stand in them.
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
  // How the texts are encoded: the export's, not a part of its lines.
  TextEncoding encoding = TextEncoding::ansi;
};

// Makes the record empty, as a new one is, keeping the storage of its texts for the next.
// The encoding stays: it belongs to the export, not to one line.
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
