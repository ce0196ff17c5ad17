/*
 * Turns a whole export into records and warnings, all kept in memory. The export is folded first,
 * then read line by line; each line's offset in the folded bytes leads back to its line number in
 * the export. PreviewBuilder checks the columns of each line and parses it, and note_end adds the
 * warnings that concern the export as a whole. The folded export must outlive the builder, which
 * holds a reference to it.
 */
#include "whole_export_preview.h"

#include <algorithm>
#include <cstddef>

#include "export_check.h"
#include "fields.h"
#include "fold.h"
#include "line_reader.h"
#include "text_escape.h"
#include "whole_export_fold.h"

namespace preview::whole_export {

namespace {

constexpr std::size_t kShortestRecordLine = 21;
constexpr std::ptrdiff_t kQuotesPerRecord = 12;

// The form the organiser writes and the reformatting expects: YYYY-MM-DD HH:MM.
bool is_export_date(std::string_view text) {
  // Here d stands for any digit and the other characters for themselves. Only the form is tested:
  // "2026-99-99 99:99" passes, while "2026-1-05 09:00" fails on its length of 15.
  constexpr std::string_view kForm = "dddd-dd-dd dd:dd";
  if (text.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return false;
  }
  return true;
}

bool is_flag(std::string_view column) {
  return column.size() == 1 && (column[0] == '0' || column[0] == '1');
}

class PreviewBuilder {
 public:
  explicit PreviewBuilder(const FoldedExport& folded) : folded_(folded) {}

  void add_line(std::size_t start, std::string line) {
    const std::uint64_t at = folded_.export_line_at(start);
    if (line.size() < kShortestRecordLine) {
      warn(at, "a line of " + std::to_string(line.size()) +
                   " characters is passed over (records need 21 or more)");
      return;
    }
    // Warnings about columns do not keep the line from becoming a record.
    check_columns(at, line);
    PreviewRecord& record = preview_.records.emplace_back();
    record.line = at;
    conversion::GetFields(line, record.record);
  }

  // Then the export's check, for the whole file, as a conversion makes it.
  void note_end(std::string_view export_bytes) {
    if (folded_.ends_inside_quotes) {
      warn(folded_.export_line_at(folded_.bytes.empty() ? 0 : folded_.bytes.size() - 1),
           "the export ends inside a quoted text: an odd number of quotes joined lines");
    }
    conversion::ExportCheck check;
    // The check takes the export's own bytes, not the folded ones.
    check.add(export_bytes);
    for (const std::string& sentence : conversion::describe(check.finish())) warn(0, sentence);
  }

  Preview take() { return std::move(preview_); }

 private:
  void warn(std::uint64_t line, std::string text) {
    preview_.warnings.push_back({line, std::move(text)});
  }

  void check_columns(std::uint64_t at, std::string_view line) {
    const conversion::LineColumns columns = conversion::split_columns(line);
    if (!is_export_date(columns.quoted[1])) {
      warn(at, "start date " + console_quoted(columns.quoted[1]) +
                   " is not of the form YYYY-MM-DD HH:MM");
    }
    if (!is_export_date(columns.quoted[2])) {
      warn(at, "end date " + console_quoted(columns.quoted[2]) +
                   " is not of the form YYYY-MM-DD HH:MM");
    }
    const auto quotes = std::count(line.begin(), line.end(), conversion::kQuote);
    // A wrong quote count skips the flag test, since shifted columns would only bring a second
    // warning for the same cause.
    if (quotes != kQuotesPerRecord) {
      warn(at, "the line holds " + std::to_string(quotes) +
                   " quote characters rather than 12: the columns after a stray quote shift");
    } else if (!is_flag(columns.rest)) {
      warn(at, "column 8 is " + console_quoted(columns.rest) +
                   " rather than one 0 or 1: the columns may have shifted");
    }
  }

  const FoldedExport& folded_;
  Preview preview_;
};

}  // namespace

Preview preview_export(std::string_view export_bytes) {
  const FoldedExport folded = fold_export(export_bytes);
  conversion::MemoryByteSource source(folded.bytes);
  conversion::LineReader reader(source);
  PreviewBuilder builder(folded);
  reader.read_line();  // the header line
  while (!reader.eof()) {
    // Taken before the read, which moves the count on to the next line's start.
    const auto start = static_cast<std::size_t>(reader.bytes_consumed());
    builder.add_line(start, reader.read_line());
  }
  builder.note_end(export_bytes);
  return builder.take();
}

}  // namespace preview::whole_export
