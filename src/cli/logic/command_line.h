#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export_encoding.h"

namespace cli {

struct Options {
  std::string export_file;
  std::uint64_t skip = 0;  // appointments of the export passed over before posting starts
  bool quiet = false;      // only errors and the summary
  bool help = false;
  bool version = false;
  // How an export without a byte-order mark is read: --encoding utf-8 or ansi; by default as
  // ANSI, with a warning when its text looks like UTF-8.
  conversion::UnmarkedExport unmarked = conversion::UnmarkedExport::ansi_with_warning;
  // The ledger of posted appointments: --ledger FILE (or --progress FILE); empty: the
  // user's own.
  std::string ledger_file;
  bool again = false;      // --again: every appointment, also those converted before
  bool no_ledger = false;  // --no-ledger: none is read or written
  bool strict = false;     // --strict: an export that will not be read whole is refused
  std::string report_folder;  // --report DIR: the run's report goes there; empty: none
};

struct ParsedCommandLine {
  std::optional<Options> options;  // nothing when the command line is wrong
  std::string error;               // what is wrong with it
};

// The arguments after the program's name:
// [--skip N] [--ledger FILE | --no-ledger] [--again] [--strict] [--report DIR]
// [--encoding utf-8|ansi] [--quiet] [--help] [--version]
// EXPORTFILE.
ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments);

// What --help prints, and what a wrong command line gets after its error.
std::string usage();

// What --version prints: the program's name and the project's version.
std::string version_text();

}  // namespace cli
