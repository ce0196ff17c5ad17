/*
 * Checks a date text by cutting it at its separators and testing each piece as a number within a
 * range.
 */
#include "date_text.h"

#include <cstddef>

namespace standin {
namespace {

bool is_date_number(std::wstring_view text, std::size_t min_digits, std::size_t max_digits, int low,
                    int high) {
  // With at most four digits, as the calls below ask, value cannot overflow.
  if (text.size() < min_digits || text.size() > max_digits) return false;
  int value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + (c - L'0');
  }
  return value >= low && value <= high;
}

}  // namespace

bool is_valid_date_text(std::wstring_view text) {
  const std::size_t slash1 = text.find(L'/');
  // After a failed find, npos + 1 wraps to 0 and the search starts over; the test below still
  // refuses the text.
  const std::size_t slash2 = text.find(L'/', slash1 + 1);
  const std::size_t space = text.find(L' ', slash2 + 1);
  const std::size_t colon = text.find(L':', space + 1);
  if (slash1 == text.npos || slash2 == text.npos || space == text.npos || colon == text.npos) {
    return false;
  }
  // "12/5/26 9:30" is cut at 2, 4, 7 and 9. The minute takes all that is left, so "9:30:00" fails
  // its length test.
  return is_date_number(text.substr(0, slash1), 1, 2, 1, 12) &&
         is_date_number(text.substr(slash1 + 1, slash2 - slash1 - 1), 1, 2, 1, 31) &&
         is_date_number(text.substr(slash2 + 1, space - slash2 - 1), 2, 4, 0, 9999) &&
         is_date_number(text.substr(space + 1, colon - space - 1), 1, 2, 0, 23) &&
         is_date_number(text.substr(colon + 1), 2, 2, 0, 59);
}

}  // namespace standin
