#include "fields.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "fold.h"

namespace conversion {

namespace {

// The text operations of the format, with their rules at the edges: taking or removing
// more characters than there are takes or removes the whole text.
std::string_view take_first(std::string_view text, std::size_t n) { return text.substr(0, n); }

std::string_view remove_first(std::string_view text, std::size_t n) {
  return text.substr(std::min(n, text.size()));
}

// Column 1 and column 8: the digit 0 is false, any other character true. With no
// character there at all the flag stays false.
bool flag_of(std::string_view column) { return !column.empty() && column.front() != '0'; }

// Cuts one quoted column off the front of `line`: its text runs up to the first quote;
// then the quote and `skip_after_quote` more characters go too.
std::string_view take_quoted(std::string_view& line, std::size_t skip_after_quote) {
  const std::size_t quote = line.find(kQuote);
  if (quote == std::string_view::npos) {
    line = remove_first(line, skip_after_quote);
    return {};
  }
  const std::string_view text = take_first(line, quote);
  line = remove_first(line, quote + 1 + skip_after_quote);
  return text;
}

// The body keeps the whole text, its first line included, with CR LF for every marker.
std::string body_of(std::string_view text) {
  std::string body;
  body.reserve(text.size() +
               static_cast<std::size_t>(std::count(text.begin(), text.end(), kLineBreakMarker)));
  for (const char c : text) {
    if (c == kLineBreakMarker) {
      body += kCR;
      body += kLF;
    } else {
      body += c;
    }
  }
  return body;
}

}  // namespace

LineColumns split_columns(std::string_view line) {
  LineColumns columns;
  columns.column1 = take_first(line, 1);
  // Column 1, its separator and the opening quote of column 2.
  std::string_view rest = remove_first(line, 3);
  // Columns 2 to 6: the closing quote, the separator and the next opening quote.
  for (std::size_t i = 0; i < 5; ++i) columns.quoted[i] = take_quoted(rest, 2);
  // Column 7: the closing quote and the separator; column 8 has no quotes.
  columns.quoted[5] = take_quoted(rest, 1);
  columns.rest = rest;
  return columns;
}

void GetFields(std::string& line, fieldtyp& record) {
  const LineColumns columns = split_columns(line);
  record.personal = flag_of(columns.column1);
  record.text2 = columns.quoted[0];
  record.startdate = columns.quoted[1];
  fixdatetime(record.startdate);
  record.enddate = columns.quoted[2];
  fixdatetime(record.enddate);
  const std::string_view text5 = columns.quoted[3];
  const std::size_t marker = text5.find(kLineBreakMarker);
  record.subject = take_first(text5, marker);
  if (marker != std::string_view::npos) record.bodytext = body_of(text5);
  record.text6 = columns.quoted[4];
  record.text7 = columns.quoted[5];
  record.flag8 = flag_of(columns.rest);
  line.erase(0, line.size() - columns.rest.size());
}

void fixdatetime(std::string& text) {
  std::string_view rest = text;
  const std::string_view year = take_first(rest, 4);
  rest = remove_first(rest, 5);
  const std::string_view month = take_first(rest, 2);
  rest = remove_first(rest, 3);
  const std::string_view day = take_first(rest, 2);
  rest = remove_first(rest, 3);
  const std::string_view hour = take_first(rest, 2);
  rest = remove_first(rest, 3);
  const std::string_view minute = take_first(rest, 2);

  std::string result;
  result.reserve(16);
  result.append(month).append("/").append(day).append("/").append(year);
  result.append(" ").append(hour).append(":").append(minute);
  text = std::move(result);
}

}  // namespace conversion
