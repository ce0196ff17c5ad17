// The export's check, fed in pieces of a random size, against a plain model of what it finds:
// the export folded and cut into lines by the reference models, each line's quotes, dates and
// own bytes 0xFE looked at one by one, and line numbers counted as an editor counts them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "export_check.h"
#include "export_encoding.h"
#include "format_reference.h"

namespace {

using conversion::kCR;
using conversion::kCtrlZ;
using conversion::kLF;
using conversion::kLineBreakMarker;
using conversion::kQuote;

// Aborts instead of using assert, so a mismatch also stops a build with NDEBUG and the fuzzer
// keeps the input as a crash.
void check(bool condition) {
  if (!condition) std::abort();
}

// The export as the pre-pass folds it, with the export's offset of every byte it keeps.
struct Folded {
  std::string bytes;
  // Runs parallel to bytes: from[i] is the export offset of bytes[i]. A dropped LF has no entry in
  // either.
  std::vector<std::size_t> from;
};

// Each quote switches between inside and outside; inside, a CR becomes the marker and an LF is
// dropped. The six bytes quote, a, CR, LF, b, quote become five, with the offsets 0, 1, 2, 4, 5.
Folded fold_tracked(std::string_view in) {
  Folded folded;
  bool inside = false;
  for (std::size_t at = 0; at < in.size(); ++at) {
    const char byte = in[at];
    if (inside && byte == kLF) continue;
    folded.bytes += inside && byte == kCR ? kLineBreakMarker : byte;
    folded.from.push_back(at);
    if (byte == kQuote) inside = !inside;
  }
  // Ties this fold to the reference one, so that the offsets can't belong to a different text.
  check(folded.bytes == conversion::reference::fold_all(in));
  return folded;
}

// The editor's line of every offset: CR, and an LF after anything but a CR, each end one.
std::vector<std::uint64_t> editor_lines(std::string_view in) {
  // One entry more than there are bytes, so the end of the text has a line too. For a, CR, LF, b
  // the entries are 1, 1, 2, 2, 2: the LF of a CR LF pair already counts to the next line.
  std::vector<std::uint64_t> line_of(in.size() + 1, 1);
  for (std::size_t at = 0; at < in.size(); ++at) {
    const bool line_end = in[at] == kCR || (in[at] == kLF && (at == 0 || in[at - 1] != kCR));
    line_of[at + 1] = line_of[at] + (line_end ? 1 : 0);
  }
  return line_of;
}

bool date_in_form(std::string_view date) {
  constexpr std::string_view kForm = "dddd-dd-dd dd:dd-dd";
  // Either 16 characters, the form without its seconds, or all 19.
  if (date.size() != 16 && date.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < date.size(); ++i) {
    const bool digit = date[i] >= '0' && date[i] <= '9';
    // Only digit or non-digit is compared, so any other character passes as a separator:
    // 2024/01/02 10.30 is in form.
    if ((kForm[i] == 'd') != digit) return false;
  }
  return true;
}

// One line as the check sees it: its quotes where the parser looks for them.
struct LineShape {
  bool shaped = false;
  bool dates_in_form = false;
  std::size_t text_from = 0, text_to = 0;  // column 5, between its quotes
};

// Shaped means twelve quotes, thus six quoted texts, the first opening at first_quote_at. A line
// that fails a test is returned with shaped false and its other members unset.
LineShape shape_of(std::string_view line, std::size_t first_quote_at) {
  std::vector<std::size_t> quotes;
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (line[at] == kQuote) quotes.push_back(at);
  }
  LineShape shape;
  if (line.size() <= 20 || quotes.size() != 12 || quotes[0] != first_quote_at) return shape;
  for (std::size_t k = 2; k < 12; k += 2) {
    // Exactly one byte, whichever it is, stands between a closing quote and the next opening one.
    if (quotes[k] != quotes[k - 1] + 2) return shape;
  }
  // At least two more bytes must follow the last quote.
  if (line.size() <= quotes[11] + 2) return shape;
  shape.shaped = true;
  shape.dates_in_form = date_in_form(line.substr(quotes[2] + 1, quotes[3] - quotes[2] - 1)) &&
                        date_in_form(line.substr(quotes[4] + 1, quotes[5] - quotes[4] - 1));
  shape.text_from = quotes[6] + 1;
  shape.text_to = quotes[7];
  return shape;
}

conversion::ExportFindings model(std::string_view in, bool ansi) {
  conversion::ExportFindings found;
  const std::vector<std::uint64_t> line_of = editor_lines(in);
  const std::size_t ctrl_z = in.find(kCtrlZ);
  // Without a Ctrl+Z the position is npos, and substr then takes the whole input.
  const std::string_view read = in.substr(0, ctrl_z);
  if (ctrl_z != std::string_view::npos) {
    found.bytes_after_ctrl_z = in.size() - ctrl_z - 1;
    found.ctrl_z_line = line_of[ctrl_z];
  }
  bool inside = false;
  for (std::size_t at = 0; at < read.size(); ++at) {
    if (read[at] == kQuote) inside = !inside;
    // Only an LF inside quotes and not after a CR counts: the fold drops it without leaving a
    // marker.
    if (inside && read[at] == kLF && (at == 0 || read[at - 1] != kCR)) {
      if (found.lone_lfs++ == 0) found.first_lone_lf_line = line_of[at];
    }
  }

  const Folded folded = fold_tracked(in);
  const conversion::reference::Lines lines = conversion::reference::split_lines(folded.bytes);
  std::uint64_t appointment_lines = 0;
  bool header_more = false;
  for (std::size_t i = 0; i < lines.lines.size(); ++i) {
    const std::string& text = lines.lines[i].text;
    const auto start = static_cast<std::size_t>(lines.lines[i].start);
    if (i == 0) {
      const std::size_t lf = text.find(kLF);
      // Lines are cut at CR, so a file with bare LFs stays in one first line. Anything but further
      // LFs after its first LF shows that more than a header is there.
      header_more = lf != std::string::npos && text.find_first_not_of(kLF, lf) != std::string::npos;
      // The UTF-8 mark takes three bytes, which moves the first quote from offset 2 to 5.
      const std::size_t mark = in.starts_with(conversion::kUtf8Mark) ? 3 : 0;
      const LineShape shape = shape_of(text, 2 + mark);
      found.first_line_is_appointment = shape.shaped && shape.dates_in_form;
      continue;
    }
    if (text.empty()) continue;
    ++found.lines;
    if (text.size() > 20) ++appointment_lines;
    // Two steps lead back to the editor's line: from the folded offset to the export's, then to
    // the line there.
    const std::uint64_t line = line_of[folded.from[start]];
    const LineShape shape = shape_of(text, 2);
    // A line of 20 bytes or fewer lands here too, since shape_of never calls it shaped. Its dates
    // and text are not looked at.
    if (!shape.shaped) {
      if (found.misshapen++ == 0) found.first_misshapen_line = line;
      continue;
    }
    if (!shape.dates_in_form && found.odd_dates++ == 0) found.first_odd_date_line = line;
    bool own_marker = false;
    for (std::size_t at = shape.text_from; at < shape.text_to; ++at) {
      // A marker in the folded text may come from a CR, so the export's byte at the same place
      // decides whether it was there before.
      own_marker |= text[at] == kLineBreakMarker && in[folded.from[start + at]] == kLineBreakMarker;
    }
    // The increment comes last in the condition, so a text counts once, however many such bytes it
    // holds, and only in ANSI.
    if (ansi && own_marker && found.marked_texts++ == 0) found.first_marked_text_line = line;
  }
  // Stays false for an empty export or a header alone; something must follow the header without
  // any line over 20 bytes.
  found.no_appointment_line = appointment_lines == 0 && (header_more || found.lines > 0);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  // Zero is left out because the loop below would then never advance.
  const auto piece = provider.ConsumeIntegralInRange<std::size_t>(1, 70);
  const bool ansi = provider.ConsumeBool();
  const std::string text = provider.ConsumeRemainingBytesAsString();

  conversion::ExportCheck in_pieces(ansi ? conversion::TextEncoding::ansi
                                         : conversion::TextEncoding::utf8);
  for (std::size_t at = 0; at < text.size(); at += piece) {
    in_pieces.add(std::string_view(text).substr(at, piece));
  }
  const conversion::ExportFindings found = in_pieces.finish();
  // The model never learns the piece size, so this also demands the same findings wherever the
  // text is cut.
  check(found == model(text, ansi));
  check(found.any() == !conversion::describe(found).empty());
  return 0;
}
