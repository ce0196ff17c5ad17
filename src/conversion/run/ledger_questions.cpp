/*
 * Words the questions and closing messages about appointments converted before, created now or
 * missing from the ledger. The functions keep no state: each builds its text from the counts,
 * paths and reasons handed in, and shared helpers choose singular or plural. Times of earlier
 * conversions pass through last_on to utc_text, which does its own calendar arithmetic and so
 * depends on no time zone or locale.
 */
#include "ledger_questions.h"

#include <array>
#include <cstdio>

namespace conversion {
namespace {

std::string appointments(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " appointment" : " appointments");
}

const char* was_or_were(std::uint64_t count) { return count == 1 ? "was" : "were"; }

std::string last_on(const ConvertedBefore& before) {
  return "(last on " + utc_text(before.last_time) + ")";
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t days, int& year, unsigned& month, unsigned& day) {
  // Counts from 0000-03-01 instead: with years starting in March, a leap day is the last day of
  // its year and shifts no month.
  days += 719468;
  // An era is 400 years, or 146097 days. Division truncates toward zero, so negative days are
  // lowered first: day -1 falls in era -1, not 0.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365. Day 1460, the first 29 February of an era,
  // gives 1459 / 365 = 3 and so stays in year 3.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and five of them from March make 153 days. Day 31 of the year
  // gives 157 / 153 = 1, April, and the next line makes it the 1st.
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year begun in March, so they belong to the next civil year.
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

std::string utc_text(std::uint64_t seconds) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  civil_from_days(static_cast<std::int64_t>(seconds / 86400), year, month, day);
  // Minute of the day, with the seconds dropped: 86399 gives 1439, printed as 23:59.
  const auto minutes = static_cast<unsigned>(seconds % 86400 / 60);
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02u %02u:%02u UTC", year, month, day,
                minutes / 60, minutes % 60);
  return text.data();
}

std::string some_converted_question(const ConvertedBefore& before) {
  // Needs held <= total, as the unsigned difference would wrap. With 3 of 4 held, the question
  // offers "the 1 other".
  const std::uint64_t others = before.total - before.held;
  return std::to_string(before.held) + " of the " + appointments(before.total) +
         " in this export " + was_or_were(before.held) + " converted before " + last_on(before) +
         ". Create only the " + (others == 1 ? "1 other" : std::to_string(others) + " others") +
         "?";
}

std::string all_converted_question(const ConvertedBefore& before) {
  const std::string all = before.total == 1 ? "The 1 appointment" : "All " + appointments(before.total);
  return all + " in this export " + was_or_were(before.total) + " converted before " +
         last_on(before) + ". Create " + (before.total == 1 ? "it" : "them all") + " again?";
}

std::string conversion_done_text(const RunSummary& summary) {
  std::string text = appointments(summary.created) + " " + was_or_were(summary.created) +
                     " created in Solvane";
  if (summary.before > 0) {
    text += "; the other " + std::to_string(summary.before) + " " + was_or_were(summary.before) +
            " there from an earlier conversion";
  }
  return text + ".";
}

std::string nothing_created_text() {
  return "No appointment was created in Solvane: the converter read none in this export.";
}

std::string nothing_to_convert_text(const ConvertedBefore& before) {
  const std::string all = before.total == 1 ? "The 1 appointment" : "All " + appointments(before.total);
  return all + " in this export " + was_or_were(before.total) + " converted before " +
         last_on(before) + ". Nothing was created.";
}

std::string convert_without_ledger_question(const std::string& why) {
  return why +
         " Without it, a later conversion cannot tell which appointments are in Solvane "
         "already, and would create them again. Convert without it?";
}

// For a failure before the posting: every created appointment has its entry, so a repeated run can
// pass over them. `why` has to be a full sentence, since the count follows it directly.
std::string ledger_full_text(const std::string& path, const std::string& why,
                             std::uint64_t created) {
  return "The conversion stopped: the ledger \"" + path + "\" cannot be written: " + why + " " +
         appointments(created) + " " + was_or_were(created) +
         " created in Solvane and recorded in the ledger; the next one was not created. Make "
         "room, then convert again: the conversion goes on from there.";
}

// Here the failure came once an appointment was posted, so the ledger may lack one that exists in
// the calendar.
std::string ledger_lost_text(const std::string& path, const std::string& why,
                             std::uint64_t created) {
  return "The conversion stopped: the ledger \"" + path + "\" cannot be written: " + why + " " +
         appointments(created) + " " + was_or_were(created) +
         " created in Solvane; the last of them is not recorded in the ledger, and a later "
         "conversion would create it again.";
}

}  // namespace conversion
