// The line parser on arbitrary lines: it never reads past the line (the sanitizers watch)
// and the record keeps the shape its rules give it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fields.h"
#include "fold.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool has(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

// The marker form of a body: CR LF back to the marker.
std::string unfold_body(std::string_view body) {
  std::string text;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body.substr(i, 2) == "\r\n") {
      text += conversion::kLineBreakMarker;
      ++i;
    } else {
      text += body[i];
    }
  }
  return text;
}

void check_date(std::string_view date) {
  // MM/DD/YYYY HH:MM at most, with every separator there.
  check(date.size() >= 4 && date.size() <= 16);
  check(has(date, '/') && has(date, ' ') && has(date, ':'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string original(reinterpret_cast<const char*>(data), size);
  std::string line = original;
  conversion::fieldtyp record;
  conversion::GetFields(line, record);

  // The line is consumed from the front, and the columns come from the part consumed.
  check(original.ends_with(line));
  const conversion::LineColumns columns = conversion::split_columns(original);
  check(columns.rest == line);
  check(record.text2 == columns.quoted[0] && record.text6 == columns.quoted[4] &&
        record.text7 == columns.quoted[5]);
  check(record.personal == (!original.empty() && original[0] != '0'));
  check(record.flag8 == (!line.empty() && line[0] != '0'));

  // A quoted column never holds a quote.
  for (std::string_view text : columns.quoted) check(!has(text, '"'));
  check_date(record.startdate);
  check_date(record.enddate);

  // The subject is column 5 up to its first marker; the body, when there is one, is all of
  // column 5 with CR LF for the markers.
  const std::string_view text5 = columns.quoted[3];
  check(!has(record.subject, conversion::kLineBreakMarker));
  check(text5.starts_with(record.subject));
  if (has(text5, conversion::kLineBreakMarker)) {
    check(!has(record.bodytext, conversion::kLineBreakMarker));
    if (!has(text5, '\r')) check(unfold_body(record.bodytext) == text5);
  } else {
    check(record.bodytext.empty() && record.subject == text5);
  }
  return 0;
}
