#include "export_preview.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>

#include "export_check.h"
#include "export_encoding.h"
#include "fields.h"
#include "fold.h"
#include "folding_source.h"
#include "line_reader.h"
#include "sse2.h"
#include "text_escape.h"
#include "utf8_check.h"

namespace preview {

namespace {

constexpr std::size_t kShortestRecordLine = 21;
constexpr std::size_t kQuotesPerRecord = 12;

// The form the organiser writes and the reformatting expects: YYYY-MM-DD HH:MM.
bool is_export_date(std::string_view text) {
  constexpr std::string_view kForm = "dddd-dd-dd dd:dd";
  if (text.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return false;
  }
  return true;
}

std::size_t count_quotes(std::string_view line) {
  std::size_t count = 0;
  std::size_t at = 0;
#if A5_CONVERSION_SSE2
  // Each lane counts up to 255 quotes before the lanes are summed.
  const __m128i quote = _mm_set1_epi8(conversion::kQuote);
  const __m128i zero = _mm_setzero_si128();
  while (at + 16 <= line.size()) {
    __m128i lanes = zero;
    for (int round = 0; round < 255 && at + 16 <= line.size(); ++round, at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, quote));
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
  }
#endif
  for (; at < line.size(); ++at) count += line[at] == conversion::kQuote ? 1 : 0;
  return count;
}

bool is_flag(std::string_view column) {
  return column.size() == 1 && (column[0] == '0' || column[0] == '1');
}

// The export's bytes on their way to the folding, seen by the UTF-8 check; its first bytes are
// read ahead for the mark.
class CheckedSource : public conversion::ByteSource {
 public:
  explicit CheckedSource(conversion::ByteSource& bytes) : bytes_(bytes) {}

  // The mark, from the bytes read ahead; sets `error` when that read failed.
  conversion::ExportMark read_mark(conversion::OsError& error) {
    ahead_.resize(conversion::kLongestMark);
    std::size_t got = 0;
    while (got < ahead_.size()) {
      const conversion::IoResult more =
          bytes_.read(std::span<char>(ahead_.data() + got, ahead_.size() - got));
      got += more.count;
      error = more.error;
      if (more.count == 0 || more.error != 0) break;
    }
    ahead_.resize(got);
    const conversion::ExportMark mark = conversion::mark_of(ahead_);
    // No byte has reached the check yet: it starts again, knowing how the text is read.
    export_check_ = conversion::ExportCheck(mark == conversion::ExportMark::utf8
                                                ? conversion::TextEncoding::utf8
                                                : conversion::TextEncoding::ansi);
    return mark;
  }

  conversion::IoResult read(std::span<char> buffer) override {
    conversion::IoResult got;
    if (taken_ < ahead_.size()) {
      got.count = std::min(buffer.size(), ahead_.size() - taken_);
      std::copy_n(ahead_.data() + taken_, got.count, buffer.data());
      taken_ += got.count;
    } else {
      got = bytes_.read(buffer);
    }
    check_.add(std::string_view(buffer.data(), got.count));
    export_check_.add(std::string_view(buffer.data(), got.count));
    if (got.count == 0 && got.error == 0) check_.finish();
    return got;
  }

  const conversion::Utf8Check& check() const { return check_; }
  // What a conversion would put to the user before posting, once every byte was read.
  conversion::ExportFindings findings() { return export_check_.finish(); }

 private:
  conversion::ByteSource& bytes_;
  std::string ahead_;
  std::size_t taken_ = 0;
  conversion::Utf8Check check_;
  conversion::ExportCheck export_check_;
};

class PreviewReader {
 public:
  PreviewReader(PreviewSink& sink, conversion::TextEncoding encoding) : sink_(sink) {
    record_.record.encoding = encoding;
  }

  void add_line(std::uint64_t at, std::string_view line) {
    if (line.size() < kShortestRecordLine) {
      warn(at, "a line of " + std::to_string(line.size()) +
                   " characters is passed over (records need 21 or more)");
      return;
    }
    // Cut once for the checks and the record: GetFields is this cut and the filling.
    const conversion::LineColumns columns = conversion::split_columns(line);
    check_columns(at, line, columns);
    record_.line = at;
    conversion::empty_record(record_.record);
    conversion::fill_record(columns, record_.record);
    sink_.record(record_);
  }

  void note_findings(const conversion::ExportFindings& findings) {
    for (const std::string& sentence : conversion::describe(findings)) warn(0, sentence);
  }

  // Warns, once for the whole file, of a text without a mark that looks like UTF-8.
  void note_encoding(const conversion::Utf8Check& check) {
    if (record_.record.encoding == conversion::TextEncoding::ansi && check.looks_like_utf8()) {
      warn(0, conversion::looks_like_utf8_warning(check.example()));
    }
  }

  // The bytes after a Ctrl-Z are told by the export's check, as a conversion tells them.
  void note_end(const FoldingSource& folded) {
    if (folded.inside_quotes()) {
      warn(folded.last_kept_line(),
           "the export ends inside a quoted text: an odd number of quotes joined lines");
    }
  }

 private:
  void warn(std::uint64_t line, std::string text) {
    warning_.line = line;
    warning_.text = std::move(text);
    sink_.warning(warning_);
  }

  void check_columns(std::uint64_t at, std::string_view line,
                     const conversion::LineColumns& columns) {
    if (!is_export_date(columns.quoted[1])) {
      warn(at, "start date " + console_quoted(columns.quoted[1]) +
                   " is not of the form YYYY-MM-DD HH:MM");
    }
    if (!is_export_date(columns.quoted[2])) {
      warn(at, "end date " + console_quoted(columns.quoted[2]) +
                   " is not of the form YYYY-MM-DD HH:MM");
    }
    const std::size_t quotes = count_quotes(line);
    if (quotes != kQuotesPerRecord) {
      warn(at, "the line holds " + std::to_string(quotes) +
                   " quote characters rather than 12: the columns after a stray quote shift");
    } else if (!is_flag(columns.rest)) {
      warn(at, "column 8 is " + console_quoted(columns.rest) +
                   " rather than one 0 or 1: the columns may have shifted");
    }
  }

  PreviewSink& sink_;
  PreviewRecord record_;  // reused, so that its texts keep their storage from line to line
  PreviewWarning warning_;
};

class CollectingSink : public PreviewSink {
 public:
  void record(const PreviewRecord& record) override { preview.records.push_back(record); }
  void warning(const PreviewWarning& warning) override { preview.warnings.push_back(warning); }

  Preview preview;
};

}  // namespace

PreviewEnd preview_export(conversion::ByteSource& export_bytes, PreviewSink& sink,
                          std::size_t block_size) {
  PreviewEnd end;
  CheckedSource checked(export_bytes);
  const conversion::ExportMark mark = checked.read_mark(end.read_error);
  if (end.read_error != 0) return end;
  if (mark == conversion::ExportMark::utf16_little_endian ||
      mark == conversion::ExportMark::utf16_big_endian) {
    end.refusal = conversion::kUtf16Refusal;
    end.refused_unread = true;
    return end;
  }
  const conversion::TextEncoding encoding = mark == conversion::ExportMark::utf8
                                                ? conversion::TextEncoding::utf8
                                                : conversion::TextEncoding::ansi;
  FoldingSource folded(checked);
  conversion::LineReader reader(folded, block_size);
  PreviewReader preview(sink, encoding);
  // Each line after the first begins after a CR of the folded bytes.
  const std::string_view header = reader.read_line_view();
  bool after_cr = reader.bytes_consumed() > header.size();
  while (!reader.eof()) {
    const std::uint64_t line_number = after_cr ? folded.take_line_after_cr() : 1;
    const std::uint64_t start = reader.bytes_consumed();
    const std::string_view line = reader.read_line_view();
    after_cr = reader.bytes_consumed() > start + line.size();
    preview.add_line(line_number, line);
  }
  conversion::OsError error = reader.take_error();
  // What follows a Ctrl-Z is folded too: the warnings count it and see the final quote state,
  // and the check sees every byte.
  if (error == 0 && reader.stopped_at_ctrl_z()) {
    std::vector<char> rest(block_size);
    conversion::IoResult got;
    do {
      got = folded.read(rest);
    } while (got.count > 0 && got.error == 0);
    error = got.error;
  }
  end.read_error = error;
  if (error != 0) return end;
  preview.note_end(folded);
  // The export's check, as a conversion makes it before posting: for the whole file.
  preview.note_findings(checked.findings());
  const conversion::Utf8Check& check = checked.check();
  if (encoding == conversion::TextEncoding::utf8 && !check.valid()) {
    end.refusal = conversion::invalid_utf8_refusal(*check.fault());
  }
  preview.note_encoding(check);
  return end;
}

Preview preview_export(std::string_view export_bytes, std::size_t block_size) {
  conversion::MemoryByteSource source(export_bytes);
  CollectingSink sink;
  sink.preview.refusal = preview_export(source, sink, block_size).refusal;
  return std::move(sink.preview);
}

}  // namespace preview
