#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_encoding.h"

namespace conversion {

// What the converter's reader will not read of an export, or will read as something else.
// The reader is kept as it is (it is how exports have always been read); these are told to the
// user before anything is posted, and a run that goes on regardless does not end as a whole one.
// Line numbers are the export's own, as an editor shows them (1-based; CR LF, CR and LF each
// end one).
struct ExportFindings {
  // Bytes after the first Ctrl-Z (an end-of-file mark), where reading stops; and its line.
  std::uint64_t bytes_after_ctrl_z = 0;
  std::uint64_t ctrl_z_line = 0;
  // No appointment line at all, though the export holds more than its first line: lines that
  // end in LF alone, which the reader takes for one line.
  bool no_appointment_line = false;
  // The first line, which the import passes over as the line of column names, is an
  // appointment (the export's shape, dates of the form): an export saved without that line.
  bool first_line_is_appointment = false;
  // Lines after the first (not empty) as the reader cuts them, and of them those that do not
  // have the export's shape (a one-character flag, six quoted texts, a one-character flag):
  // passed over when short, else posted from shifted columns. `first_misshapen_line` is where
  // the first of them starts.
  std::uint64_t lines = 0;
  std::uint64_t misshapen = 0;
  std::uint64_t first_misshapen_line = 0;
  // LFs inside quoted texts that follow no CR: dropped, so the lines on each side run together.
  std::uint64_t lone_lfs = 0;
  std::uint64_t first_lone_lf_line = 0;
  // Lines of the export's shape whose start or end date is not of the form YYYY-MM-DD HH:MM
  // (seconds may follow): the reformatting takes a date's parts from fixed places, so such a
  // date reaches the server garbled ("2001-6-4 9:05" as "6-/ 9/2001 05:", an empty one as "// :").
  std::uint64_t odd_dates = 0;
  std::uint64_t first_odd_date_line = 0;
  // Lines of the export's shape whose appointment text (column 5) holds the byte 0xFE, in an
  // export read as ANSI: that byte is the pre-pass's mark of a line break, so the subject ends
  // before it and the body has a line break in its place. In most ANSI code pages it is a
  // letter of the language (in the Western one the Icelandic thorn).
  std::uint64_t marked_texts = 0;
  std::uint64_t first_marked_text_line = 0;

  bool any() const noexcept {
    return bytes_after_ctrl_z > 0 || no_appointment_line || first_line_is_appointment ||
           misshapen > 0 || lone_lfs > 0 || odd_dates > 0 || marked_texts > 0;
  }
  friend bool operator==(const ExportFindings&, const ExportFindings&) = default;
};

// Takes an export's bytes in order, in pieces of any size, and follows them as the pre-pass
// and the line reader would, without keeping any of them.
class ExportCheck {
 public:
  // An export read as UTF-8 holds no byte 0xFE that its own check lets through.
  explicit ExportCheck(TextEncoding encoding = TextEncoding::ansi) noexcept
      : ansi_(encoding == TextEncoding::ansi) {}

  void add(std::string_view bytes);
  // At the end of the bytes.
  ExportFindings finish();
  // The lines that the import reads as appointments (longer than 20 characters, after the
  // first), once finish() is called.
  std::uint64_t appointment_lines() const noexcept { return appointment_lines_; }

 private:
  void note_start(std::string_view bytes);
  void on_quote();
  bool in_date() const noexcept;
  void on_date_text(std::string_view text);
  void end_line();

  ExportFindings found_;
  bool inside_ = false;        // inside a quoted text
  bool after_cr_ = false;      // the byte before was a CR outside quotes: an LF ends its line too
  bool after_inner_cr_ = false;  // the byte before was a CR inside quotes
  bool stopped_ = false;       // at a Ctrl-Z: nothing after it is read
  std::uint64_t export_line_ = 1;
  // The line being read, in the reader's terms: its number (0 is the header), its first export
  // line, its length so far (after folding), its quotes, where its next quote must stand.
  std::uint64_t line_ = 0;
  std::uint64_t line_start_ = 1;
  std::uint64_t length_ = 0;
  std::uint64_t quotes_ = 0;
  std::uint64_t next_quote_at_ = 2;
  std::uint64_t flag_at_ = 0;  // column 8's position, once the twelfth quote is read
  bool misshapen_ = false;
  // The date column being read (columns 3 and 4): its length so far, and whether it still has
  // the form; and whether a date of this line has not.
  std::uint64_t date_length_ = 0;
  bool date_in_form_ = true;
  bool odd_date_ = false;
  bool ansi_ = true;
  bool marked_text_ = false;   // this line's column 5 holds a byte 0xFE of the export's own
  std::string start_;          // the export's first bytes, as far as a UTF-8 mark goes
  bool header_lf_ = false;     // the header holds an LF outside quotes
  bool header_more_ = false;   // and something after it
  std::uint64_t appointment_lines_ = 0;
};

// The findings as sentences for the user, one a finding, in the order of the struct.
std::vector<std::string> describe(const ExportFindings& findings);
// The window's question before the session: what was found, and whether to convert anyway.
std::string convert_despite_question(const std::string& export_name,
                                     const ExportFindings& findings);

}  // namespace conversion
