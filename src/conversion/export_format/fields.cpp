#include "fields.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "byte_search.h"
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
  const std::size_t quote = find_byte(line, kQuote);
  if (quote == std::string_view::npos) {
    line = remove_first(line, skip_after_quote);
    return {};
  }
  const std::string_view text = take_first(line, quote);
  line = remove_first(line, quote + 1 + skip_after_quote);
  return text;
}

// The body keeps the whole text, its first line included, with CR LF for every marker.
void body_of(std::string_view text, std::string& body) {
  body.clear();
  body.reserve(text.size() +
               static_cast<std::size_t>(std::count(text.begin(), text.end(), kLineBreakMarker)));
  for (;;) {
    const std::size_t marker = text.find(kLineBreakMarker);
    body.append(text.substr(0, marker));
    if (marker == std::string_view::npos) return;
    body += kCR;
    body += kLF;
    text.remove_prefix(marker + 1);
  }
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

std::string_view GetFields(std::string_view line, fieldtyp& record) {
  const LineColumns columns = split_columns(line);
  fill_record(columns, record);
  return columns.rest;
}

void fill_record(const LineColumns& columns, fieldtyp& record) {
  record.personal = flag_of(columns.column1);
  record.text2 = columns.quoted[0];
  fixdatetime(columns.quoted[1], record.startdate);
  fixdatetime(columns.quoted[2], record.enddate);
  const std::string_view text5 = columns.quoted[3];
  const std::size_t marker = find_byte(text5, kLineBreakMarker);
  record.subject = take_first(text5, marker);
  if (marker != std::string_view::npos) body_of(text5, record.bodytext);
  record.text6 = columns.quoted[4];
  record.text7 = columns.quoted[5];
  record.flag8 = flag_of(columns.rest);
}

void GetFields(std::string& line, fieldtyp& record) {
  const std::size_t rest = GetFields(std::string_view(line), record).size();
  line.erase(0, line.size() - rest);
}

void fixdatetime(std::string_view date, std::string& out) {
  if (date.size() >= 16) {
    // Every piece is there: straight from its positions.
    const std::array<char, 16> result = {date[5],  date[6], '/',      date[8], date[9], '/',
                                         date[0],  date[1], date[2],  date[3], ' ',     date[11],
                                         date[12], ':',     date[14], date[15]};
    out.assign(result.data(), result.size());
    return;
  }
  std::string_view rest = date;
  const std::string_view year = take_first(rest, 4);
  rest = remove_first(rest, 5);
  const std::string_view month = take_first(rest, 2);
  rest = remove_first(rest, 3);
  const std::string_view day = take_first(rest, 2);
  rest = remove_first(rest, 3);
  const std::string_view hour = take_first(rest, 2);
  rest = remove_first(rest, 3);
  const std::string_view minute = take_first(rest, 2);

  // At most MM/DD/YYYY HH:MM, built in place so that `out` may be where `date` stands.
  std::array<char, 16> result;
  char* at = result.data();
  const auto put = [&at](std::string_view piece) {
    at = std::copy(piece.begin(), piece.end(), at);
  };
  put(month);
  *at++ = '/';
  put(day);
  *at++ = '/';
  put(year);
  *at++ = ' ';
  put(hour);
  *at++ = ':';
  put(minute);
  out.assign(result.data(), static_cast<std::size_t>(at - result.data()));
}

void fixdatetime(std::string& text) { fixdatetime(std::string_view(text), text); }

}  // namespace conversion
