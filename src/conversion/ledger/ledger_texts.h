#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ledger_format.h"

// Everything the ledger tells a user, in one place.
namespace conversion::ledger_texts {

// What is wrong with a ledger's file, as a clause: "it does not begin with ...".
std::string not_a_ledger();
std::string other_version(std::string_view version);  // the number after the name
std::string line_fault(const ledger_format::LineCheck& check);

// The messages of a ledger that could not be opened, full sentences.
std::string in_use(const std::string& path);
// Another program (a backup, a virus scanner) holds the file: what the system says of it.
std::string held_elsewhere(const std::string& path, const std::string& system_text);
std::string damaged(const std::string& path, std::uint64_t line, const std::string& problem);
std::string unreadable(const std::string& path, const std::string& system_text);
std::string unwritable(const std::string& path, const std::string& system_text);
std::string is_the_export(const std::string& path);
std::string is_the_intermediate_file(const std::string& path);

// The entries of a ledger left out as not whole, for the notes below.
struct DroppedEntries {
  std::uint64_t count = 0;  // lines left out
  // The first and last line of each run of them (the head is line 1), perhaps not all.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> places;
  std::uint64_t place_count = 0;  // runs in all
  bool hole = false;              // whole entries stand after some of them
};

// Where they stand: "line 12", "lines 12 to 14, line 40 and 2 places more".
std::string dropped_places(const DroppedEntries& dropped);

// Said when a ledger with entries not whole was opened: only the last ones (cut short, as a
// stop during a conversion leaves them), or also ones before whole entries (the disk lost
// part of the file, which is said every time, as it stays so).
std::string entries_dropped(const std::string& path, const DroppedEntries& dropped);

// Why record() failed when the system gave no reason of its own.
std::string not_open();
std::string written_in_part();

// The system's text as a sentence: with a full stop at its end.
std::string as_sentence(std::string system_text);

}  // namespace conversion::ledger_texts
