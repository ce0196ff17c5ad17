/*
 * Gives the record forms a plain memory target and builds the closing count lines and the warnings
 * as strings. The caller asks record_size_bound for the room to provide, and the write functions
 * then run the shared emit templates over a PointerOut, which moves its place forward without
 * checking for an end. The bound must therefore never come out smaller than what the templates
 * write.
 */
#include "record_output.h"

#include <algorithm>
#include <charconv>

namespace preview {

namespace {

// Twenty digits hold the largest 64-bit number, 18446744073709551615; no terminator is written.
char* put_number(char* out, std::uint64_t number) {
  return std::to_chars(out, out + 20, number).ptr;
}

// Writes at a place with room enough for the whole record.
class PointerOut {
 public:
  explicit PointerOut(char* at) : at_(at) {}
  void put(std::string_view text) { at_ = std::copy(text.begin(), text.end(), at_); }
  void number(std::uint64_t number) { at_ = put_number(at_, number); }
  void text(std::string_view text, EscapeForm form) {
    *at_++ = '"';
    at_ = write_escaped_piece(at_, text, form);
    *at_++ = '"';
  }
  char* end() const { return at_; }

 private:
  char* at_;
};

void append_number(std::string& out, std::uint64_t number) {
  char digits[20];
  out.append(digits, put_number(digits, number));
}

}  // namespace

// One bound serves both forms, so a text added to either emit template has to be added to the sum
// here.
std::size_t record_size_bound(const PreviewRecord& record) {
  const conversion::fieldtyp& r = record.record;
  // Field names, punctuation, two flags, the ledger's mark and the line number take well
  // under 256 bytes.
  return 256 +
         escaped_size_bound(r.text2.size() + r.startdate.size() + r.enddate.size() +
                            r.subject.size() + r.bodytext.size() + r.text6.size() + r.text7.size());
}

char* write_table_record(char* out, const PreviewRecord& record) {
  PointerOut at(out);
  emit_table_record(at, record);
  return at.end();
}

char* write_json_record(char* out, const PreviewRecord& record) {
  PointerOut at(out);
  emit_json_record(at, record);
  return at.end();
}

void append_record_count(std::string& out, std::uint64_t records) {
  append_number(out, records);
  out += records == 1 ? " record\n" : " records\n";
}

void append_ledger_count(std::string& out, std::uint64_t converted_before,
                         std::uint64_t records) {
  // converted_before must not exceed records, as the difference is unsigned. Counts of 1 and 3
  // give "1 of the 3 appointments was converted before; a conversion creates the 2 others."
  const std::uint64_t others = records - converted_before;
  append_number(out, converted_before);
  out += " of the ";
  append_number(out, records);
  out += records == 1 ? " appointment" : " appointments";
  out += converted_before == 1 ? " was" : " were";
  out += " converted before; a conversion creates the ";
  append_number(out, others);
  out += others == 1 ? " other.\n" : " others.\n";
}

void append_warning(std::string& out, const PreviewWarning& warning) {
  out += "a5preview: warning: ";
  // Line 0 is the whole file.
  if (warning.line != 0) {
    out += "line ";
    append_number(out, warning.line);
    out += ": ";
  }
  out += warning.text;
  out += '\n';
}

}  // namespace preview
