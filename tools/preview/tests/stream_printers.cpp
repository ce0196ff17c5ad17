/*
 * Prints a finished preview through string streams, records into one text and warnings into
 * another. print_preview walks the records in their order, uses the table or the JSON form for all
 * of them, and adds the count line for the table only. Texts pass through console_quoted or
 * json_string, so bytes from 0x80 up are escaped whatever the record's encoding, and the ledger's
 * mark is not printed.
 */
#include "whole_export_preview.h"

#include <sstream>
#include <string_view>

#include "text_escape.h"

namespace preview::whole_export {

namespace {

const char* yes_no(bool flag) { return flag ? "true" : "false"; }

}  // namespace

void print_table_record(std::ostream& out, const PreviewRecord& record) {
  const conversion::fieldtyp& r = record.record;
  out << "line " << record.line << '\n'
      << "  personal   " << yes_no(r.personal) << '\n'
      << "  text2      " << console_quoted(r.text2) << '\n'
      << "  startdate  " << console_quoted(r.startdate) << '\n'
      << "  enddate    " << console_quoted(r.enddate) << '\n'
      << "  subject    " << console_quoted(r.subject) << '\n'
      << "  bodytext   " << console_quoted(r.bodytext) << '\n'
      << "  text6      " << console_quoted(r.text6) << '\n'
      << "  text7      " << console_quoted(r.text7) << '\n'
      << "  flag8      " << yes_no(r.flag8) << '\n';
}

// The keys stand in a fixed order with no spaces, and the newline ends the object. A newline
// inside a text comes out as \n, so each record stays on one line.
void print_json_record(std::ostream& out, const PreviewRecord& record) {
  const conversion::fieldtyp& r = record.record;
  out << "{\"line\":" << record.line << ",\"personal\":" << yes_no(r.personal)
      << ",\"text2\":" << json_string(r.text2) << ",\"startdate\":" << json_string(r.startdate)
      << ",\"enddate\":" << json_string(r.enddate) << ",\"subject\":" << json_string(r.subject)
      << ",\"bodytext\":" << json_string(r.bodytext) << ",\"text6\":" << json_string(r.text6)
      << ",\"text7\":" << json_string(r.text7) << ",\"flag8\":" << yes_no(r.flag8) << "}\n";
}

void print_warning(std::ostream& out, const PreviewWarning& warning) {
  out << "a5preview: warning: ";
  if (warning.line != 0) out << "line " << warning.line << ": ";  // line 0: the whole file
  out << warning.text << '\n';
}

Printed print_preview(const Preview& result, bool json) {
  std::ostringstream out;
  std::ostringstream err;
  for (const auto& record : result.records) {
    if (json) {
      print_json_record(out, record);
    } else {
      print_table_record(out, record);
    }
  }
  // An empty preview still gives "0 records" as a table, but no output at all as JSON lines.
  if (!json) {
    out << result.records.size() << (result.records.size() == 1 ? " record" : " records") << '\n';
  }
  for (const auto& warning : result.warnings) print_warning(err, warning);
  return {out.str(), err.str()};
}

}  // namespace preview::whole_export
