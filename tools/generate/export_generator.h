#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testdata {

// Realistic Agendra 5 exports, the same bytes for the same seed on every platform: a header
// line, then one appointment per record with CR LF line ends. Bodies run over several lines;
// texts hold commas and Latin-1 letters; a few records carry a stray quote, a lone CR or a
// lone LF inside a text, as hand-edited exports do.
class ExportGenerator {
 public:
  explicit ExportGenerator(std::uint64_t seed);

  // The export's first line, with its CR LF.
  static std::string header();
  // Appends one appointment record, with its CR LF.
  void append_appointment(std::string& out);

 private:
  std::uint64_t next();
  std::size_t below(std::size_t bound);
  bool one_in(std::size_t n);
  void append_words(std::string& out, std::size_t count);
  void append_date(std::string& out, int day, int minutes);
  void append_body(std::string& out);

  std::uint64_t state_;
  int day_ = 0;
};

// A whole export of `appointments` records (header included).
std::string generate_export(std::uint64_t seed, std::size_t appointments);

}  // namespace testdata
