/*
 * Builds the questions and results of a conversion that involve appointments converted before, and
 * the messages about a ledger that cannot be used. The first group takes counts and a time:
 * appointments() and was_or_were() make noun and verb agree, and utc_text() turns the seconds into
 * a date. In the second, line_fault() and its like give a clause that damaged() builds into a
 * message, and as_sentence() closes what the system said. All of them only compute a string from
 * their arguments, so no order of calls is needed.
 */
#include "ledger_texts.h"

#include <array>
#include <cstdio>

namespace conversion {
namespace {

// Zero takes the plural, "0 appointments". was_or_were() splits at the same value, so the two
// agree when given the same count.
std::string appointments(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " appointment" : " appointments");
}

const char* was_or_were(std::uint64_t count) { return count == 1 ? "was" : "were"; }

std::string last_on(const ConvertedBefore& before) {
  return "(last on " + utc_text(before.last_time) + ")";
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t days, int& year, unsigned& month, unsigned& day) {
  // Moves the start of the count from 1970-01-01 back to 0000-03-01. In years that begin in March
  // the leap day comes last, so it does not shift the months before it.
  days += 719468;
  // An era is 400 years, 146097 days. Division truncates toward zero, so a negative count is
  // lowered first to round down: day -1 gives era -1 and doe 146096, the last day of that era.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  // The terms take out the leap days before dividing by 365, so that the year of the era stays
  // within 0 to 399 even on the era's last day.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and each five from there have 153 days. For 1970-01-01, doe is
  // 135080, yoe 369, doy 306 and mp 10, which gives day 1, month 1 and year 369 + 1600 + 1.
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began the March before, so their calendar year is one
  // higher.
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

std::string utc_text(std::uint64_t seconds) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  civil_from_days(static_cast<std::int64_t>(seconds / 86400), year, month, day);
  // Seconds are dropped, not rounded: 1765823039 is 66239 seconds into its day, which is 1103
  // minutes, shown as 18:23.
  const auto minutes = static_cast<unsigned>(seconds % 86400 / 60);
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02u %02u:%02u UTC", year, month, day,
                minutes / 60, minutes % 60);
  return text.data();
}

std::string some_converted_question(const ConvertedBefore& before) {
  // `held` must not exceed `total`, or the unsigned difference wraps round. The wording suits a
  // mix of old and new: 4 held of 5 asks "Create only the 1 other?".
  const std::uint64_t others = before.total - before.held;
  return std::to_string(before.held) + " of the " + appointments(before.total) +
         " in this export " + was_or_were(before.held) + " converted before " + last_on(before) +
         ". Create only the " + (others == 1 ? "1 other" : std::to_string(others) + " others") +
         "?";
}

std::string all_converted_question(const ConvertedBefore& before) {
  // A single appointment changes the opening, the verb and the closing pronoun together: "The 1
  // appointment ... was ... Create it again?" against "All 3 appointments ... were ... Create them
  // all again?".
  const std::string all = before.total == 1 ? "The 1 appointment" : "All " + appointments(before.total);
  return all + " in this export " + was_or_were(before.total) + " converted before " +
         last_on(before) + ". Create " + (before.total == 1 ? "it" : "them all") + " again?";
}

std::string conversion_done_text(const RunSummary& summary) {
  std::string text = appointments(summary.created) + " " + was_or_were(summary.created) +
                     " created in Solvane";
  // The second clause appears only when something was there before: 3 created and 2 before add ";
  // the other 2 were there from an earlier conversion".
  if (summary.before > 0) {
    text += "; the other " + std::to_string(summary.before) + " " + was_or_were(summary.before) +
            " there from an earlier conversion";
  }
  return text + ".";
}

std::string nothing_to_convert_text(const ConvertedBefore& before) {
  const std::string all = before.total == 1 ? "The 1 appointment" : "All " + appointments(before.total);
  return all + " in this export " + was_or_were(before.total) + " converted before " +
         last_on(before) + ". Nothing was created.";
}

std::string convert_without_ledger_question(const std::string& why) {
  // `why` must be a full sentence with its own stop that names the ledger, since the "it" that
  // follows refers back to it.
  return why +
         " Without it, a later conversion cannot tell which appointments are in Solvane "
         "already, and would create them again. Convert without it?";
}

std::string ledger_lost_text(const std::string& path, const std::string& why,
                             std::uint64_t created) {
  // `why` is followed by a space and a new sentence, so it must bring its own stop. "The last of
  // them" supposes that `created` is at least 1.
  return "The conversion stopped: the ledger \"" + path + "\" cannot be written: " + why + " " +
         appointments(created) + " " + was_or_were(created) +
         " created in Solvane; the last of them is not recorded in the ledger, and a later "
         "conversion would create it again.";
}

}  // namespace conversion

namespace conversion::ledger_texts {

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// What a user can do about a ledger that cannot be used, and what it costs.
constexpr std::string_view kStartAfresh =
    " To start a new ledger, rename the file or move it elsewhere; the appointments converted "
    "before may then be created once more.";

}  // namespace

std::string not_a_ledger() {
  return "it does not begin with the head line of a ledger (\"" +
         std::string(ledger_format::kHead.substr(0, ledger_format::kHead.size() - 2)) + "\")";
}

std::string other_version(std::string_view head_line) {
  const std::size_t end = head_line.find_first_of("\r\n");
  return "it is a ledger of another version of the converter (\"" +
         std::string(head_line.substr(0, end)) + "\")";
}

std::string line_fault(const ledger_format::LineCheck& check) {
  using Fault = ledger_format::LineCheck::Fault;
  const std::string entry_size = std::to_string(ledger_format::kEntrySize);
  // `length` is read only for short_line and `column` only for character. `none` leaves the switch
  // for the general clause below, so that the function returns a text for it too.
  switch (check.fault) {
    case Fault::short_line:
      return "the line is " + std::to_string(check.length) + " bytes long, where an entry is " +
             entry_size + " with its CR LF";
    case Fault::long_line:
      return "the line is longer than an entry (" + entry_size + " bytes with its CR LF)";
    case Fault::no_cr:
      return "the line does not end in CR LF";
    case Fault::character:
      return "column " + std::to_string(check.column) +
             " holds a character that an entry "
             "never has there";
    case Fault::checksum:
      return "the entry's checksum does not match the entry: it was changed after it was written";
    case Fault::cut_short:
      return "the file ends in the middle of the entry";
    case Fault::none:
      break;
  }
  return "the line is not an entry";
}

std::string in_use(const std::string& path) {
  return "Another conversion is using the ledger " + quoted(path) +
         "; wait until it has ended, then try again.";
}

std::string damaged(const std::string& path, std::uint64_t line, const std::string& problem) {
  // Both messages add the stop after `problem`, which must therefore come without one. They also
  // say that nothing was converted, so they fit only before the first appointment is created.
  if (line == 0) {
    return "The file " + quoted(path) + " is not a ledger of converted appointments: " + problem +
           ". It was left as it is, and nothing was converted." + std::string(kStartAfresh);
  }
  return "The ledger " + quoted(path) + " is damaged at line " + std::to_string(line) + ": " +
         problem + ". It was left as it is, and nothing was converted." + std::string(kStartAfresh);
}

std::string unreadable(const std::string& path, const std::string& system_text) {
  // The stop from as_sentence() is what lets the closing sentence follow; like damaged(), this
  // holds only before anything is converted.
  return "The ledger " + quoted(path) + " could not be read: " + as_sentence(system_text) +
         " Nothing was converted.";
}

std::string unwritable(const std::string& path, const std::string& system_text) {
  return "The ledger " + quoted(path) +
         " could not be opened for writing: " + as_sentence(system_text);
}

std::string is_the_export(const std::string& path) {
  return "The ledger " + quoted(path) +
         " is the export file itself. The ledger must be a file "
         "of its own; the export was left as it is.";
}

std::string is_the_intermediate_file(const std::string& path) {
  return "The ledger " + quoted(path) +
         " is the conversion's intermediate file, which every "
         "conversion writes anew. The ledger must be a file of its own; nothing was written.";
}

std::string torn_entry_dropped(const std::string& path) {
  // Speaks of the removal as done, so it is true only if the torn end is really cut from the file.
  return "The last entry of the ledger " + quoted(path) +
         " was cut short, as when the "
         "computer is switched off during a conversion. It was removed; its appointment may be "
         "created once more.";
}

// This text and the next end in a stop of their own, as ledger_lost_text() needs of its `why`.
std::string not_open() { return "The ledger is not open."; }

std::string written_in_part() { return "The entry was written only in part."; }

std::string as_sentence(std::string system_text) {
  while (!system_text.empty() &&
         (system_text.back() == ' ' || system_text.back() == '\n' || system_text.back() == '\r')) {
    system_text.pop_back();
  }
  // Tested after the trimming, so that a text of only spaces and line ends gets the substitute
  // too. "Access denied\r\n" becomes "Access denied.", while a text that already ends in a stop
  // gets no second one.
  if (system_text.empty()) return "The system gave no reason.";
  const char last = system_text.back();
  if (last != '.' && last != '!' && last != '?') system_text += '.';
  return system_text;
}

}  // namespace conversion::ledger_texts
