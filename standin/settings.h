#pragma once

#include <optional>
#include <string>

namespace standin {

// Where the stand-in journals and what it is told to fail. A server may be started by
// another process than its client, so besides the environment it reads a settings file:
// the file named by A5_STANDIN_SETTINGS, else by the REG_SZ value SettingsFile of
// HKEY_CURRENT_USER\Software\A5Standin. The file holds lines "journal=<path>" and
// "fail=<rules>" (the A5_STANDIN_FAIL syntax); other lines are ignored, and a missing file
// means no journal and no failures. A5_STANDIN_JOURNAL and A5_STANDIN_FAIL, when set and not
// empty, win over the file.

// Reads the settings file afresh; called as each session is created, so a driver may change
// the file between runs of one client process.
void reload_settings();

// The journal file: A5_STANDIN_JOURNAL (read at every call), else the file's journal as last
// reloaded; empty when none.
std::string journal_path();

// The failure rules for a new session: A5_STANDIN_FAIL, else the file's as last reloaded.
std::string failure_rules();

// An environment variable's value; nullopt when it is unset or empty.
std::optional<std::string> environment(const char* name);

}  // namespace standin
