/*
 * Builds a report's file name from a machine and a user by encoding each part, joining them and
 * shortening the result if needed. The order matters: the device test runs on the encoded machine
 * part, where upper-case letters are already gone, and the hash is taken from the full stem before
 * it is cut. Nothing here touches the disk or keeps state, so the same pair gives the same name on
 * each run.
 */
#include "report_name.h"

#include <array>

namespace report {
namespace {

constexpr std::array<char, 16> kUpperHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                            '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
constexpr std::array<char, 16> kLowerHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                            '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
constexpr std::string_view kSeparator = "--";
constexpr std::string_view kCutMark = "__";
constexpr std::size_t kHashDigits = 16;

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_letter_or_digit(char c) { return is_lower_or_digit(c) || (c >= 'A' && c <= 'Z'); }

void append_encoded(std::string& out, char c) {
  // Through unsigned char, since a negative char would index outside the table; 'B' (0x42) becomes
  // "%42".
  const auto byte = static_cast<unsigned char>(c);
  out += '%';
  out += kUpperHex[byte >> 4];
  out += kUpperHex[byte & 0xf];
}

std::string encoded(std::string_view name) {
  // A lone "%" cannot come from another name, because an encoded byte has two digits after it.
  if (name.empty()) return "%";
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool mark = c == '-' || c == '.' || c == '_';
    // "a-b" stays as it is, but in "a--b" each dash has a dash beside it, so it becomes
    // "a%2D%2Db".
    const bool kept = is_lower_or_digit(c) ||
                      (mark && i > 0 && i + 1 < name.size() && is_letter_or_digit(name[i - 1]) &&
                       is_letter_or_digit(name[i + 1]));
    if (kept) {
      out += c;
    } else {
      append_encoded(out, c);
    }
  }
  return out;
}

// Windows opens a device for these names, whatever follows their first '.'.
bool is_device_name(std::string_view base) {
  for (const std::string_view device : {"con", "prn", "aux", "nul"}) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
         base[3] >= '0' && base[3] <= '9';
}

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::string report_file_name(std::string_view machine, std::string_view user) {
  std::string stem = encoded(machine);
  // Only the machine's part can end at a '.': the user's follows the separator.
  const std::size_t dot = stem.find('.');
  // "nul.x" becomes "%6Eul.x". Without a '.', the separator follows directly, and "nul--bob" is no
  // device.
  if (dot != std::string::npos && is_device_name(std::string_view(stem).substr(0, dot))) {
    const char first = stem[0];
    stem.erase(0, 1);
    std::string start;
    append_encoded(start, first);
    stem.insert(0, start);
  }
  stem += kSeparator;
  stem += encoded(user);

  if (stem.size() > kLongestReportStem) {
    const std::uint64_t hash = fnv1a(stem);
    // 100 - 2 - 16 leaves 82 characters. A '%' at index 81 moves the cut to 81, one at index 80
    // moves it to 80.
    std::size_t cut = kLongestReportStem - kCutMark.size() - kHashDigits;
    // Never in the middle of a %XX.
    if (stem[cut - 1] == '%') {
      cut -= 1;
    } else if (stem[cut - 2] == '%') {
      cut -= 2;
    }
    stem.resize(cut);
    stem += kCutMark;
    // Highest digit first, leading zeros kept, so there are 16 digits for any hash.
    for (int shift = 60; shift >= 0; shift -= 4) stem += kLowerHex[(hash >> shift) & 0xf];
  }
  return stem + ".json";
}

}  // namespace report
