/*
 * Builds the English texts that tell a user why a ledger cannot be used, or which of its entries
 * were left out. not_a_ledger(), other_version() and line_fault() return a clause without a full
 * stop; damaged() sets such a clause between the file's path and the advice on starting afresh.
 * Text from the system passes through as_sentence(), so that another sentence can follow it.
 * dropped_places() supplies the part in brackets of entries_dropped(). The functions only join
 * strings and keep no state, so they can be called in any order.
 */
#include "ledger_texts.h"

namespace conversion::ledger_texts {

namespace {

using ledger_format::kHeadName;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// What a user can do about a ledger that cannot be used, and what it costs.
constexpr std::string_view kStartAfresh =
    " To start a new ledger, rename the file or move it elsewhere; the appointments converted "
    "before may then be created once more.";

}  // namespace

std::string not_a_ledger() {
  // kHead ends in CR LF; its last 2 characters are cut off so that the closing quote stays on the
  // same line.
  return "it does not begin with the head line of a ledger (\"" +
         std::string(ledger_format::kHead.substr(0, ledger_format::kHead.size() - 2)) + "\")";
}

std::string other_version(std::string_view version) {
  // `version` is the number alone. kHeadName already ends in a space, so "2" gives the head line
  // of such a ledger without its line end.
  return "it is a ledger of another version of the converter (\"" + std::string(kHeadName) +
         std::string(version) + "\")";
}

std::string line_fault(const ledger_format::LineCheck& check) {
  using Fault = ledger_format::LineCheck::Fault;
  const std::string entry_size = std::to_string(ledger_format::kEntrySize);
  // There is no default label, so that a compiler which warns of unhandled enumerators points here
  // when a fault is added. A short_line of length 40 gives "the line is 40 bytes long, where an
  // entry is 62 with its CR LF".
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
      return "its checksum does not match the entry, which was changed after it was written";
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

std::string held_elsewhere(const std::string& path, const std::string& system_text) {
  return "The ledger " + quoted(path) + " cannot be opened: " + as_sentence(system_text) +
         " Another program holds it, for example a backup or a virus scanner; try again "
         "when it has let it go.";
}

std::string damaged(const std::string& path, std::uint64_t line, const std::string& problem) {
  if (line == 0) {
    return "The file " + quoted(path) + " cannot be read as a ledger: " + problem +
           ". It was left as it is." + std::string(kStartAfresh);
  }
  return "The ledger " + quoted(path) + " is damaged at line " + std::to_string(line) + ": " +
         problem + ". It was left as it is." + std::string(kStartAfresh);
}

std::string unreadable(const std::string& path, const std::string& system_text) {
  return "The ledger " + quoted(path) + " could not be read: " + as_sentence(system_text);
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

std::string dropped_places(const DroppedEntries& dropped) {
  std::string text;
  for (const auto& [from, to] : dropped.places) {
    if (!text.empty()) text += ", ";
    text += from == to ? "line " + std::to_string(from)
                       : "lines " + std::to_string(from) + " to " + std::to_string(to);
  }
  // The list may hold fewer runs than were found. The test also keeps the unsigned subtraction
  // from wrapping round.
  if (dropped.place_count > dropped.places.size()) {
    const std::uint64_t more = dropped.place_count - dropped.places.size();
    text += " and " + std::to_string(more) + (more == 1 ? " place" : " places") + " more";
  }
  return text;
}

std::string entries_dropped(const std::string& path, const DroppedEntries& dropped) {
  const bool one = dropped.count == 1;
  const std::string count = one ? "1 entry" : std::to_string(dropped.count) + " entries";
  const std::string where = " (" + dropped_places(dropped) + ")";
  // The two texts state different outcomes, removed from the file or left out but still in it, so
  // the flag must agree with what was done to the file.
  if (!dropped.hole) {
    return "The last entry or entries of the ledger " + quoted(path) +
           " were cut short, as when the computer is switched off during a conversion: " + count +
           where + (one ? " was" : " were") + " removed. Their appointments may be created once "
           "more.";
  }
  return "The ledger " + quoted(path) + " has lost part of its data, as a disk can when the "
         "computer is switched off: " + count + where + (one ? " is" : " are") +
         " not whole and " + (one ? "was" : "were") + " left out. Every whole entry was kept; "
         "the appointments of "
         "those left out may be created once more. The gap stays in the file, so this is said at "
         "every conversion.";
}

std::string not_open() { return "The ledger is not open."; }

std::string written_in_part() { return "The entry was written only in part."; }

std::string as_sentence(std::string system_text) {
  // Trailing blanks and line ends go first, so that the stop lands right after the last word and a
  // text of nothing else counts as empty. The emptiness test must come before back(), which is
  // undefined on an empty string.
  while (!system_text.empty() &&
         (system_text.back() == ' ' || system_text.back() == '\n' || system_text.back() == '\r')) {
    system_text.pop_back();
  }
  if (system_text.empty()) return "The system gave no reason.";
  const char last = system_text.back();
  if (last != '.' && last != '!' && last != '?') system_text += '.';
  return system_text;
}

}  // namespace conversion::ledger_texts
