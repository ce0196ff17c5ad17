#include "record_output.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "text_escape.h"

namespace preview {

namespace {

std::string_view yes_no(bool flag) { return flag ? "true" : "false"; }

char* put(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

char* put_number(char* out, std::uint64_t number) {
  return std::to_chars(out, out + 20, number).ptr;
}

void append_number(std::string& out, std::uint64_t number) {
  char digits[20];
  out.append(digits, put_number(digits, number));
}

}  // namespace

std::size_t record_size_bound(const PreviewRecord& record) {
  const conversion::fieldtyp& r = record.record;
  // Field names, punctuation, two flags and the line number take well under 256 bytes.
  return 256 + escaped_size_bound(r.text2.size() + r.startdate.size() + r.enddate.size() +
                                  r.subject.size() + r.bodytext.size() + r.text6.size() +
                                  r.text7.size());
}

char* write_table_record(char* out, const PreviewRecord& record) {
  const conversion::fieldtyp& r = record.record;
  out = put(out, "line ");
  out = put_number(out, record.line);
  out = put(out, "\n  personal   ");
  out = put(out, yes_no(r.personal));
  out = put(out, "\n  text2      ");
  out = write_console_quoted(out, r.text2);
  out = put(out, "\n  startdate  ");
  out = write_console_quoted(out, r.startdate);
  out = put(out, "\n  enddate    ");
  out = write_console_quoted(out, r.enddate);
  out = put(out, "\n  subject    ");
  out = write_console_quoted(out, r.subject);
  out = put(out, "\n  bodytext   ");
  out = write_console_quoted(out, r.bodytext);
  out = put(out, "\n  text6      ");
  out = write_console_quoted(out, r.text6);
  out = put(out, "\n  text7      ");
  out = write_console_quoted(out, r.text7);
  out = put(out, "\n  flag8      ");
  out = put(out, yes_no(r.flag8));
  return put(out, "\n");
}

char* write_json_record(char* out, const PreviewRecord& record) {
  const conversion::fieldtyp& r = record.record;
  out = put(out, "{\"line\":");
  out = put_number(out, record.line);
  out = put(out, ",\"personal\":");
  out = put(out, yes_no(r.personal));
  out = put(out, ",\"text2\":");
  out = write_json_string(out, r.text2);
  out = put(out, ",\"startdate\":");
  out = write_json_string(out, r.startdate);
  out = put(out, ",\"enddate\":");
  out = write_json_string(out, r.enddate);
  out = put(out, ",\"subject\":");
  out = write_json_string(out, r.subject);
  out = put(out, ",\"bodytext\":");
  out = write_json_string(out, r.bodytext);
  out = put(out, ",\"text6\":");
  out = write_json_string(out, r.text6);
  out = put(out, ",\"text7\":");
  out = write_json_string(out, r.text7);
  out = put(out, ",\"flag8\":");
  out = put(out, yes_no(r.flag8));
  return put(out, "}\n");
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
