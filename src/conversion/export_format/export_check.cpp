#include "export_check.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "export_encoding.h"
#include "fold.h"
#include "sse2.h"

namespace conversion {

namespace {

// Lines of this length or shorter are passed over by the import; a record is at least 21
// characters: a flag, six empty quoted texts, a flag and seven separators.
constexpr std::uint64_t kLongestSkippedLine = 20;
constexpr std::uint64_t kQuotesPerRecord = 12;
// The quotes that open the two date columns (columns 3 and 4).
constexpr std::uint64_t kStartDateQuote = 3;
constexpr std::uint64_t kEndDateQuote = 5;
// The quote that opens the appointment's text (column 5).
constexpr std::uint64_t kTextQuote = 7;
// YYYY-MM-DD HH:MM, with any one non-digit between the parts, as the reformatting reads it;
// ":SS" may follow, which it drops.
constexpr std::string_view kDateForm = "dddd-dd-dd dd:dd-dd";
constexpr std::uint64_t kDateLength = 16;
constexpr std::uint64_t kDateWithSecondsLength = kDateForm.size();

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// The first byte at or after `from` that the check must look at, or bytes.size(): most bytes
// of an export are text, passed over sixteen at a time.
std::size_t next_to_look_at(std::string_view bytes, std::size_t from) {
  std::size_t at = from;
#if A5_CONVERSION_SSE2
  const __m128i quote = _mm_set1_epi8(kQuote);
  const __m128i cr = _mm_set1_epi8(kCR);
  const __m128i lf = _mm_set1_epi8(kLF);
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  for (; at + 16 <= bytes.size(); at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, cr)),
                     _mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, ctrl_z)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  for (; at < bytes.size(); ++at) {
    const char byte = bytes[at];
    if (byte == kQuote || byte == kCR || byte == kLF || byte == kCtrlZ) return at;
  }
  return bytes.size();
}

std::string lines_text(std::uint64_t count) {
  return count == 1 ? "1 line" : std::to_string(count) + " lines";
}

// A finding about `count` of the export's `lines`, the first at `first_line`: "The line",
// "All 12 lines" or "3 of the 12 lines", then "after the first, starting with line N, ", the
// verb for one line or for several, and the rest of the sentence.
std::string lines_found(std::uint64_t count, std::uint64_t lines, std::uint64_t first_line,
                        std::string_view verb_of_one, std::string_view verb_of_many,
                        std::string_view rest) {
  const std::string which = count != lines ? std::to_string(count) + " of the " + lines_text(lines)
                            : lines == 1   ? std::string("The line")
                                           : "All " + lines_text(lines);
  return which + " after the first, starting with line " + std::to_string(first_line) + ", " +
         std::string(count == 1 ? verb_of_one : verb_of_many) + " " + std::string(rest);
}

}  // namespace

void ExportCheck::add(std::string_view bytes) {
  if (start_.size() < kUtf8Mark.size()) note_start(bytes);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (stopped_) {
      found_.bytes_after_ctrl_z += bytes.size() - at;
      return;
    }
    const char byte = bytes[at];
    const bool after_cr = after_cr_;
    const bool after_inner_cr = after_inner_cr_;
    after_cr_ = false;
    after_inner_cr_ = false;
    switch (byte) {
      case kCtrlZ:
        // Never consumed: the line ends before it and nothing after it is read.
        stopped_ = true;
        found_.ctrl_z_line = export_line_;
        end_line();
        break;
      case kQuote:
        on_quote();
        ++length_;
        inside_ = !inside_;
        break;
      case kCR:
        ++export_line_;
        if (inside_) {
          ++length_;  // the marker that the pre-pass puts in its place
          if (in_date()) on_date_text(std::string_view(&kLineBreakMarker, 1));
          after_inner_cr_ = true;
        } else {
          end_line();
          line_start_ = export_line_;
          after_cr_ = true;
        }
        break;
      case kLF:
        if (inside_) {
          // Dropped by the pre-pass; after a CR it is the end of a line break kept as a marker.
          if (!after_inner_cr) {
            ++export_line_;
            if (found_.lone_lfs++ == 0) found_.first_lone_lf_line = export_line_ - 1;
          }
        } else if (!after_cr) {
          // An ordinary character of the line to the reader, a line end to an editor.
          ++export_line_;
          ++length_;
          if (line_ == 0) header_lf_ = true;
        }
        break;
      default: {
        if (line_ == 0 && header_lf_) header_more_ = true;
        const std::size_t next = next_to_look_at(bytes, at + 1);
        if (inside_) {
          const std::string_view text = bytes.substr(at, next - at);
          if (in_date()) {
            on_date_text(text);
          } else if (ansi_ && quotes_ == kTextQuote &&
                     text.find(kLineBreakMarker) != std::string_view::npos) {
            marked_text_ = true;
          }
        }
        length_ += next - at;
        at = next - 1;
        break;
      }
    }
  }
}

// A UTF-8 mark before the first line's first column (an export saved again by an editor):
// that line's first quote then stands three bytes further on.
void ExportCheck::note_start(std::string_view bytes) {
  start_.append(bytes.substr(0, kUtf8Mark.size() - start_.size()));
  if (start_ == kUtf8Mark) next_quote_at_ += kUtf8Mark.size();
}

void ExportCheck::on_quote() {
  const std::uint64_t at = length_;
  if (line_ == 0 && header_lf_) header_more_ = true;
  ++quotes_;
  if (quotes_ > kQuotesPerRecord) {
    // No quote after column 7: the parser would take it for column 8, and the pre-pass would
    // fold the line ends after an odd one, joining the lines that follow to this one.
    misshapen_ = true;
  } else if (quotes_ % 2 == 1) {
    // An opening quote stands right after one separator.
    if (at != next_quote_at_) misshapen_ = true;
    date_length_ = 0;
    date_in_form_ = true;
  } else if (quotes_ < kQuotesPerRecord) {
    next_quote_at_ = at + 2;
    if (quotes_ == kStartDateQuote + 1 || quotes_ == kEndDateQuote + 1) {
      const bool whole = date_length_ == kDateLength || date_length_ == kDateWithSecondsLength;
      if (!whole || !date_in_form_) odd_date_ = true;
    }
  } else {
    flag_at_ = at + 2;
  }
}

// Past the opening quote of a date column (columns 3 and 4); inside it while inside quotes.
bool ExportCheck::in_date() const noexcept {
  return quotes_ == kStartDateQuote || quotes_ == kEndDateQuote;
}

// Text of a date column, as the pre-pass writes it (a marker for a CR). A date is one piece of
// text between its quotes, so this is one call a date but for a line break inside it.
void ExportCheck::on_date_text(std::string_view text) {
  // Only the form's first characters are compared; a longer date is caught by its length.
  const std::uint64_t room = date_length_ < kDateForm.size() ? kDateForm.size() - date_length_ : 0;
  const auto in_form = static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), room));
  const std::string_view form =
      kDateForm.substr(in_form > 0 ? static_cast<std::size_t>(date_length_) : 0);
  bool all_in_form = true;
  for (std::size_t i = 0; i < in_form; ++i) {
    all_in_form &= (form[i] == 'd') == is_digit(text[i]);
  }
  date_in_form_ = date_in_form_ && all_in_form;
  date_length_ += text.size();
}

void ExportCheck::end_line() {
  const bool record = length_ > kLongestSkippedLine;
  const bool shaped = record && !misshapen_ && quotes_ == kQuotesPerRecord && length_ > flag_at_;
  if (line_ == 0) {
    // Column names never stand in two date columns of the form.
    found_.first_line_is_appointment = shaped && !odd_date_;
  } else if (length_ > 0) {
    ++found_.lines;
    if (record) ++appointment_lines_;
    if (!shaped) {
      if (found_.misshapen++ == 0) found_.first_misshapen_line = line_start_;
    } else {
      // Only in a line of the export's shape: in a shifted one the columns say nothing more.
      if (odd_date_ && found_.odd_dates++ == 0) found_.first_odd_date_line = line_start_;
      if (marked_text_ && found_.marked_texts++ == 0) {
        found_.first_marked_text_line = line_start_;
      }
    }
  }
  ++line_;
  length_ = 0;
  quotes_ = 0;
  next_quote_at_ = 2;
  flag_at_ = 0;
  misshapen_ = false;
  odd_date_ = false;
  marked_text_ = false;
}

ExportFindings ExportCheck::finish() {
  // A last line without a line end is read like any other.
  if (!stopped_) end_line();
  found_.no_appointment_line = appointment_lines_ == 0 && (header_more_ || found_.lines > 0);
  return found_;
}

std::vector<std::string> describe(const ExportFindings& findings) {
  std::vector<std::string> sentences;
  if (findings.bytes_after_ctrl_z > 0) {
    sentences.push_back("Line " + std::to_string(findings.ctrl_z_line) +
                        " holds a Ctrl-Z (an end-of-file mark), where reading stops: the " +
                        std::to_string(findings.bytes_after_ctrl_z) +
                        " bytes after it are never read.");
  }
  if (findings.no_appointment_line) {
    sentences.push_back(
        "No line of the export is read as an appointment, though it holds more than its first "
        "line: its lines may end in LF alone (as some programs save them), and the converter "
        "then reads the whole export as its first line.");
  }
  if (findings.first_line_is_appointment) {
    sentences.push_back(
        "The first line, which the converter passes over as the line of column names, is an "
        "appointment of the export's shape: it would not be created. An export saved without "
        "its line of column names needs one put above its first appointment (any line does).");
  }
  if (findings.misshapen > 0) {
    sentences.push_back(lines_found(findings.misshapen, findings.lines,
                                    findings.first_misshapen_line, "does", "do",
                                    "not have the export's shape (a one-character flag, six "
                                    "quoted texts, a one-character flag): a short line is passed "
                                    "over, a longer one posted from shifted columns."));
  }
  if (findings.lone_lfs > 0) {
    sentences.push_back(
        std::to_string(findings.lone_lfs) + " line break" + (findings.lone_lfs == 1 ? "" : "s") +
        " inside quoted texts, starting on line " + std::to_string(findings.first_lone_lf_line) +
        ", " + (findings.lone_lfs == 1 ? "is an LF" : "are LFs") +
        " without a CR: the converter drops " + (findings.lone_lfs == 1 ? "it" : "them") +
        ", and the lines on each side run together.");
  }
  if (findings.odd_dates > 0) {
    sentences.push_back(lines_found(findings.odd_dates, findings.lines,
                                    findings.first_odd_date_line, "has", "have",
                                    "a start or end date not of the form YYYY-MM-DD HH:MM: the "
                                    "converter takes a date's parts from fixed places in it, so "
                                    "such a date reaches Solvane garbled."));
  }
  if (findings.marked_texts > 0) {
    sentences.push_back(lines_found(findings.marked_texts, findings.lines,
                                    findings.first_marked_text_line, "holds", "hold",
                                    "the byte 0xFE (a letter in most ANSI code pages) in the "
                                    "appointment's text: the converter takes that byte for a line "
                                    "break, so the subject ends before it and the text has a line "
                                    "break in its place. Saved as \"UTF-8 with BOM\", the export "
                                    "is read as it is."));
  }
  return sentences;
}

std::string convert_despite_question(const std::string& export_name,
                                     const ExportFindings& findings) {
  std::string text = "The export \"" + export_name +
                     "\" will not be read whole, or not as it was meant:";
  for (const std::string& sentence : describe(findings)) text += "\n\n" + sentence;
  return text + "\n\nConvert anyway, as the converter reads it?";
}

}  // namespace conversion
