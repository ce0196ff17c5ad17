/*
 * Builds the bytes of one random calendar export, from the header line to an optional tail after a
 * Ctrl-Z. Small helpers draw numbers, words, dates and texts, `record` joins them into one line of
 * eight columns, and `generate_export` strings the records together and mixes in the irregular
 * lines. The caller's generator is the one source of chance and moves on with each draw, so
 * adding, dropping or reordering a draw changes all that follows it.
 */
#include "soak_exports.h"

#include <array>
#include <string_view>

namespace soak {
namespace {

constexpr std::string_view kHeader =
    "\"personal\",\"text2\",\"startdate\",\"enddate\",\"text\",\"text6\",\"text7\",\"flag8\"\r\n";

// Single Latin-1 bytes, not UTF-8. The street name is split in two literals because a hex escape
// takes in every hex digit after it, and its next letter is an `e`.
constexpr std::array<std::string_view, 16> kWords = {"Team",
                                                     "review",
                                                     "Dentist",
                                                     "planning",
                                                     "budget",
                                                     "call",
                                                     "Room 2",
                                                     "lunch",
                                                     "Caf\xe9",
                                                     "M\xfcller",
                                                     "Stra\xdf"
                                                     "e 5",
                                                     "notes",
                                                     "follow-up",
                                                     "\xc5land",
                                                     "demo",
                                                     "travel"};

// Both ends are included, so `low` must not exceed `high`.
int pick(std::mt19937_64& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

bool chance(std::mt19937_64& random, double probability) {
  return std::bernoulli_distribution(probability)(random);
}

// Gives an empty string when the count drawn is 0, which callers allow with a `low` of 0.
std::string words(std::mt19937_64& random, int low, int high) {
  std::string text;
  for (int n = pick(random, low, high); n > 0; --n) {
    if (!text.empty()) text += ' ';
    text += kWords[static_cast<std::size_t>(pick(random, 0, kWords.size() - 1))];
  }
  return text;
}

// Right for 0 to 99 only: 7 gives "07", 45 gives "45".
std::string two_digits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// YYYY-MM-DD HH:MM, now and then one that no calendar has.
std::string date(std::mt19937_64& random) {
  if (chance(random, 0.03)) return "2026-13-45 25:61";
  // Days stop at 28 so that the date exists in every month; minutes are quarters, e.g. 3 * 15 =
  // 45.
  return std::to_string(pick(random, 2020, 2030)) + "-" + two_digits(pick(random, 1, 12)) + "-" +
         two_digits(pick(random, 1, 28)) + " " + two_digits(pick(random, 0, 23)) + ":" +
         two_digits(pick(random, 0, 3) * 15);
}

// The text column: one line, or several with the line ends the organiser leaves in it.
std::string appointment_text(std::mt19937_64& random) {
  std::string text = words(random, 1, 4);
  if (chance(random, 0.3)) {
    for (int n = pick(random, 1, 3); n > 0; --n) {
      text += chance(random, 0.8) ? "\r\n" : "\n";
      // Zero words leave an empty line inside the quoted text.
      text += words(random, 0, 6);
    }
  }
  if (chance(random, 0.05)) text += "\tend";
  if (chance(random, 0.03)) text += " \"in quotes\"";  // shifts the later columns
  return text;
}

// The line end is left to the caller.
std::string record(std::mt19937_64& random) {
  std::string line = chance(random, 0.3) ? "1" : "0";
  line += ",\"" + words(random, 0, 2) + "\"";
  line += ",\"" + date(random) + "\",\"" + date(random) + "\"";
  line += ",\"" + appointment_text(random) + "\"";
  line += ",\"" + words(random, 0, 2) + "\",\"" + words(random, 0, 1) + "\",";
  line += chance(random, 0.2) ? "1" : "0";
  return line;
}

}  // namespace

std::string generate_export(std::mt19937_64& random, bool impossible_dates) {
  std::string bytes(kHeader);
  const bool lf_only = chance(random, 0.15);
  const std::string line_end = lf_only ? "\n" : "\r\n";
  // Draws nothing, so the same generator state gives the same other records with or without this
  // one.
  if (impossible_dates) {
    bytes += "0,\"\",\"2026-13-45 25:61\",\"2026-02-30 24:00\",\"Impossible dates\",\"\",\"\",0" +
             line_end;
  }
  for (int n = pick(random, 1, 12); n > 0; --n) {
    bytes += record(random) + line_end;
    if (chance(random, 0.08)) bytes += line_end;                  // a blank line
    if (chance(random, 0.05)) bytes += "0,\"short\"" + line_end;  // 20 characters or fewer
  }
  if (chance(random, 0.1))
    bytes +=
        "\x1a"
        "after the end of file\r\n";
  if (chance(random, 0.2)) bytes.resize(bytes.size() - line_end.size());  // no final line end
  return bytes;
}

}  // namespace soak
