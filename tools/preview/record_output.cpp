#include "record_output.h"

#include <charconv>
#include <string_view>

#include "text_escape.h"

namespace preview {

namespace {

const char* yes_no(bool flag) { return flag ? "true" : "false"; }

void append_number(std::string& out, std::uint64_t number) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

}  // namespace

void append_table_record(std::string& out, const PreviewRecord& record) {
  const conversion::fieldtyp& r = record.record;
  out += "line ";
  append_number(out, record.line);
  out += "\n  personal   ";
  out += yes_no(r.personal);
  out += "\n  text2      ";
  append_console_quoted(out, r.text2);
  out += "\n  startdate  ";
  append_console_quoted(out, r.startdate);
  out += "\n  enddate    ";
  append_console_quoted(out, r.enddate);
  out += "\n  subject    ";
  append_console_quoted(out, r.subject);
  out += "\n  bodytext   ";
  append_console_quoted(out, r.bodytext);
  out += "\n  text6      ";
  append_console_quoted(out, r.text6);
  out += "\n  text7      ";
  append_console_quoted(out, r.text7);
  out += "\n  flag8      ";
  out += yes_no(r.flag8);
  out += '\n';
}

void append_json_record(std::string& out, const PreviewRecord& record) {
  const conversion::fieldtyp& r = record.record;
  out += "{\"line\":";
  append_number(out, record.line);
  out += ",\"personal\":";
  out += yes_no(r.personal);
  out += ",\"text2\":";
  append_json_string(out, r.text2);
  out += ",\"startdate\":";
  append_json_string(out, r.startdate);
  out += ",\"enddate\":";
  append_json_string(out, r.enddate);
  out += ",\"subject\":";
  append_json_string(out, r.subject);
  out += ",\"bodytext\":";
  append_json_string(out, r.bodytext);
  out += ",\"text6\":";
  append_json_string(out, r.text6);
  out += ",\"text7\":";
  append_json_string(out, r.text7);
  out += ",\"flag8\":";
  out += yes_no(r.flag8);
  out += "}\n";
}

void append_record_count(std::string& out, std::uint64_t records) {
  append_number(out, records);
  out += records == 1 ? " record\n" : " records\n";
}

void append_warning(std::string& out, const PreviewWarning& warning) {
  out += "a5preview: warning: line ";
  append_number(out, warning.line);
  out += ": ";
  out += warning.text;
  out += '\n';
}

}  // namespace preview
