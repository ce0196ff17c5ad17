/*
 * Writes a calendar export as CSV text with CR LF record ends, random in content but fixed by its
 * seed. generate_export puts the header first and then lets one generator append each appointment,
 * so the random state and the running day carry over from record to record. Every choice draws
 * from the same sequence, so adding, removing or reordering a draw changes all that follows for a
 * given seed.
 */
#include "export_generator.h"

#include <array>
#include <string_view>

namespace testdata {
namespace {

// Accented letters are single bytes, not UTF-8. The literal with \xdf is split before its "e"
// because a hex escape would take that letter as another digit.
constexpr std::array<std::string_view, 24> kWords = {"meeting",
                                                     "Budget",
                                                     "review",
                                                     "with",
                                                     "the",
                                                     "team",
                                                     "Caf\xe9",
                                                     "M\xfcller",
                                                     "Stra\xdf"
                                                     "e",
                                                     "r\xe9sum\xe9",
                                                     "\xc5se",
                                                     "Jos\xe9",
                                                     "agenda,",
                                                     "figures,",
                                                     "call",
                                                     "room",
                                                     "project",
                                                     "Q3",
                                                     "lunch",
                                                     "client",
                                                     "notes:",
                                                     "&",
                                                     "draft",
                                                     "plan"};

constexpr std::array<std::string_view, 6> kPlaces = {
    "Office", "Room 2", "Lab", "", "Salle \xe0 manger", "Bldg 4, floor 2"};

}  // namespace

ExportGenerator::ExportGenerator(std::uint64_t seed) : state_(seed) {}

std::string ExportGenerator::header() {
  return "\"personal\",\"text2\",\"startdate\",\"enddate\",\"text\",\"text6\",\"text7\","
         "\"flag8\"\r\n";
}

// splitmix64: tiny, fast, and the same sequence everywhere (unlike the standard distributions).
std::uint64_t ExportGenerator::next() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::size_t ExportGenerator::below(std::size_t bound) {
  // The bound must not be 0, as the remainder would be undefined.
  return static_cast<std::size_t>(next() % bound);
}

bool ExportGenerator::one_in(std::size_t n) { return below(n) == 0; }

void ExportGenerator::append_words(std::string& out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    out += kWords[below(kWords.size())];
  }
}

void ExportGenerator::append_date(std::string& out, int day, int minutes) {
  // Months have 28 days and years 12 * 28 = 336, so every date exists, February included. Day 400
  // gives year 2020 + 1, month 1 + 14 % 12 = 3 and day 1 + 8 = 9: 2021-03-09. After 3360 days the
  // years begin again at 2020.
  const int year = 2020 + (day / 336) % 10;
  const int month = 1 + (day / 28) % 12;
  const int mday = 1 + day % 28;
  const int hour = (minutes / 60) % 24;
  const int minute = minutes % 60;
  // Two digits with a leading zero, for values from 0 to 99.
  const auto two = [&out](int value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
  };
  out += std::to_string(year);
  out += '-';
  two(month);
  out += '-';
  two(mday);
  out += ' ';
  two(hour);
  out += ':';
  two(minute);
}

void ExportGenerator::append_body(std::string& out) {
  append_words(out, 1 + below(6));  // the subject line
  // Three bodies in four have one line; the rest get 1 to 6 more. The second draw happens only for
  // those.
  const std::size_t more_lines = below(4) == 0 ? 1 + below(6) : 0;
  for (std::size_t i = 0; i < more_lines; ++i) {
    const std::size_t kind = below(20);
    // One break in 20 is a lone CR and one a lone LF, so a body can hold line ends unlike the
    // record's own.
    out += kind == 0 ? "\r" : kind == 1 ? "\n" : "\r\n";
    append_words(out, 1 + below(12));
  }
}

void ExportGenerator::append_appointment(std::string& out) {
  // Moves on by 0 to 2 days, so appointments can share a day.
  day_ += static_cast<int>(below(3));
  // Quarter hours from 07:00 to 17:45. With at most 120 minutes added, the latest end is 19:45, so
  // no appointment crosses midnight.
  const int start = 7 * 60 + static_cast<int>(below(11 * 4)) * 15;
  const int length = 15 * (1 + static_cast<int>(below(8)));

  out += one_in(5) ? '1' : '0';
  out += ",\"";
  out += kPlaces[below(kPlaces.size())];
  out += "\",\"";
  append_date(out, day_, start);
  out += "\",\"";
  append_date(out, day_, start + length);
  out += "\",\"";
  append_body(out);
  if (one_in(200)) {
    // Quotes inside a text: the columns after them shift, the quote state does not.
    out += " said \"";
    append_words(out, 2);
    out += '"';
  }
  out += "\",\"";
  if (one_in(8)) append_words(out, 2);
  out += "\",\"\",";
  out += one_in(10) ? '1' : '0';
  out += "\r\n";
}

std::string generate_export(std::uint64_t seed, std::size_t appointments) {
  ExportGenerator generator(seed);
  std::string out = ExportGenerator::header();
  for (std::size_t i = 0; i < appointments; ++i) generator.append_appointment(out);
  return out;
}

}  // namespace testdata
