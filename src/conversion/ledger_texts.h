#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ledger_format.h"

// Everything the ledger tells a user, in one place.
namespace conversion::ledger_texts {

// What is wrong with a ledger's file, as a clause: "it does not begin with ...".
std::string not_a_ledger();
std::string other_version(std::string_view version);  // the number after the name
std::string line_fault(const ledger_format::LineCheck& check);

// The messages of a ledger that could not be opened, full sentences.
std::string in_use(const std::string& path);
std::string damaged(const std::string& path, std::uint64_t line, const std::string& problem);
std::string unreadable(const std::string& path, const std::string& system_text);
std::string unwritable(const std::string& path, const std::string& system_text);
std::string is_the_export(const std::string& path);
std::string is_the_intermediate_file(const std::string& path);

// Said once when a ledger whose last entry or entries were cut short was opened.
std::string torn_entry_dropped(const std::string& path);

// Why record() failed when the system gave no reason of its own.
std::string not_open();
std::string written_in_part();

// The system's text as a sentence: with a full stop at its end.
std::string as_sentence(std::string system_text);

}  // namespace conversion::ledger_texts
