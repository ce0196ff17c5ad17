#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "export_preview.h"
#include "text_escape.h"

namespace preview {

// The two output forms of a record, written through `out`, which takes constant text with
// put(std::string_view), numbers with number(std::uint64_t) and record texts, to be quoted
// and escaped, with text(std::string_view, EscapeForm).

// The table's mark of a record, after its line number: what a delta conversion does with it.
inline std::string_view table_mark(LedgerMark mark) {
  switch (mark) {
    case LedgerMark::converted_before:
      return "  converted before";
    case LedgerMark::fresh:
      return "  new";
    case LedgerMark::none:
      break;
  }
  return {};
}

// One record as a block of lines: its export line (and its mark, when a ledger is read), then
// its nine fields.
template <class Out>
void emit_table_record(Out& out, const PreviewRecord& record) {
  const conversion::fieldtyp& r = record.record;
  const EscapeForm form =
      r.encoding == conversion::TextEncoding::utf8 ? EscapeForm::console_utf8 : EscapeForm::console;
  out.put("line ");
  out.number(record.line);
  out.put(table_mark(record.ledger));
  out.put(r.personal ? "\n  personal   true\n  text2      "
                     : "\n  personal   false\n  text2      ");
  out.text(r.text2, form);
  out.put("\n  startdate  ");
  out.text(r.startdate, form);
  out.put("\n  enddate    ");
  out.text(r.enddate, form);
  out.put("\n  subject    ");
  out.text(r.subject, form);
  out.put("\n  bodytext   ");
  out.text(r.bodytext, form);
  out.put("\n  text6      ");
  out.text(r.text6, form);
  out.put("\n  text7      ");
  out.text(r.text7, form);
  out.put(r.flag8 ? "\n  flag8      true\n" : "\n  flag8      false\n");
}

// One record as one JSON object on one line: "line", "converted_before" when a ledger is
// read, then the record's keys in its order.
template <class Out>
void emit_json_record(Out& out, const PreviewRecord& record) {
  const conversion::fieldtyp& r = record.record;
  const EscapeForm form =
      r.encoding == conversion::TextEncoding::utf8 ? EscapeForm::json_utf8 : EscapeForm::json;
  out.put("{\"line\":");
  out.number(record.line);
  if (record.ledger != LedgerMark::none) {
    out.put(record.ledger == LedgerMark::converted_before ? ",\"converted_before\":true"
                                                          : ",\"converted_before\":false");
  }
  out.put(r.personal ? ",\"personal\":true,\"text2\":" : ",\"personal\":false,\"text2\":");
  out.text(r.text2, form);
  out.put(",\"startdate\":");
  out.text(r.startdate, form);
  out.put(",\"enddate\":");
  out.text(r.enddate, form);
  out.put(",\"subject\":");
  out.text(r.subject, form);
  out.put(",\"bodytext\":");
  out.text(r.bodytext, form);
  out.put(",\"text6\":");
  out.text(r.text6, form);
  out.put(",\"text7\":");
  out.text(r.text7, form);
  out.put(r.flag8 ? ",\"flag8\":true}\n" : ",\"flag8\":false}\n");
}

// The most bytes that either form of the record takes.
std::size_t record_size_bound(const PreviewRecord& record);

// The forms written at `out`, which has room for record_size_bound(record) bytes; each
// returns the end of what it wrote.
char* write_table_record(char* out, const PreviewRecord& record);
char* write_json_record(char* out, const PreviewRecord& record);

// The table's last line: how many records it shows.
void append_record_count(std::string& out, std::uint64_t records);
// The line after it when a ledger is read: how many of the records it holds, and how many a
// conversion creates.
void append_ledger_count(std::string& out, std::uint64_t converted_before,
                         std::uint64_t records);

void append_warning(std::string& out, const PreviewWarning& warning);

}  // namespace preview
