/*
 * Reads the command line in one pass from left to right and turns it into either a filled Options
 * or a single error text, never both. Options that take a value go through option_value, which
 * also moves the loop's index past a value given separately. The first wrong argument ends the
 * pass, while conflicts between options and the number of export files are judged after it.
 * Nothing here touches the file system: file and folder names are taken as plain text. The help
 * and version texts stand here too and share no state with the parser.
 */
#include "command_line.h"

#include <charconv>
#include <string_view>

namespace cli {
namespace {

// Takes only plain decimal digits that fill the whole text. from_chars accepts no leading blank or
// sign for an unsigned type, the test of stop against end refuses a tail as in "12x", and a number
// above 18446744073709551615 comes back as an error instead of wrapping around.
std::optional<std::uint64_t> count_of(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

ParsedCommandLine wrong(std::string error) { return {std::nullopt, std::move(error)}; }

// The match is exact, so "UTF-8" in capitals is refused. The default, ANSI with a warning, has no
// name here: it is had by leaving the option out.
std::optional<conversion::UnmarkedExport> encoding_named(std::string_view name) {
  if (name == "utf-8") return conversion::UnmarkedExport::utf8;
  if (name == "ansi") return conversion::UnmarkedExport::ansi;
  return std::nullopt;
}

// The value of an option that takes one, as "--name VALUE" or "--name=VALUE"; `missing` when
// nothing follows a separate name. Nothing when `argument` is not that option. Moves `i` past
// a separate value.
struct OptionValue {
  // Tells "--skip" as the last argument from "--skip=", which does give a value, though an empty
  // one.
  bool missing = false;
  // Looks into the argument list itself, so it is good only as long as those strings are; the
  // parser copies what it keeps.
  std::string_view text;
};

std::optional<OptionValue> option_value(const std::vector<std::string>& arguments, std::size_t& i,
                                        std::string_view name) {
  const std::string_view argument = arguments[i];
  if (argument == name) {
    // The argument that follows is the value whatever it looks like: "--ledger --quiet" names a
    // ledger file "--quiet" and does not turn quiet on.
    if (i + 1 == arguments.size()) return OptionValue{true, {}};
    return OptionValue{false, arguments[++i]};
  }
  // The '=' has to come right after the name, so "--skipper=3" is not taken for --skip: what is
  // left of it starts with "per". Only this first '=' separates; "--ledger=a=b" gives "a=b".
  if (argument.starts_with(name) && argument.substr(name.size()).starts_with('=')) {
    return OptionValue{false, argument.substr(name.size() + 1)};
  }
  return std::nullopt;
}

// --progress is the older name of --ledger.
struct NamedValue {
  // The spelling that was typed, so that an error names --progress to a user who wrote --progress.
  std::string name;
  OptionValue value;
};
std::optional<NamedValue> ledger_option(const std::vector<std::string>& arguments,
                                        std::size_t& i) {
  for (const char* name : {"--ledger", "--progress"}) {
    // A name that does not match leaves i where it was, so the second name is tried on the same
    // argument.
    if (const auto value = option_value(arguments, i, name)) return NamedValue{name, *value};
  }
  return std::nullopt;
}

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments) {
  Options options;
  std::vector<std::string> files;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The test for an empty argument must come before argument[0] is looked at. An empty argument
    // and a lone "-" count as file names, and after "--" everything does: "-- -h" names an export
    // "-h".
    if (options_ended || argument.empty() || argument[0] != '-' || argument == "-") {
      files.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h" || argument == "-?") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--quiet" || argument == "-q") {
      options.quiet = true;
    } else if (const auto skip_value = option_value(arguments, i, "--skip")) {
      if (skip_value->missing) return wrong("--skip needs a number");
      const auto skip = count_of(skip_value->text);
      if (!skip) {
        return wrong("--skip needs a number of appointments, not \"" +
                     std::string(skip_value->text) + "\"");
      }
      options.skip = *skip;
    } else if (const auto encoding = option_value(arguments, i, "--encoding")) {
      if (encoding->missing) return wrong("--encoding needs utf-8 or ansi");
      const auto unmarked = encoding_named(encoding->text);
      if (!unmarked) {
        return wrong("--encoding needs utf-8 or ansi, not \"" + std::string(encoding->text) + "\"");
      }
      options.unmarked = *unmarked;
    } else if (argument == "--again") {
      options.again = true;
    } else if (argument == "--no-ledger") {
      options.no_ledger = true;
    } else if (argument == "--strict") {
      options.strict = true;
    } else if (const auto report = option_value(arguments, i, "--report")) {
      // A missing value leaves the text empty as well, so this one test covers both "--report" at
      // the end and "--report=".
      if (report->text.empty()) return wrong("--report needs a folder");
      options.report_folder = std::string(report->text);
    } else if (const auto ledger = ledger_option(arguments, i)) {
      if (ledger->value.text.empty()) return wrong(ledger->name + " needs a file name");
      options.ledger_file = std::string(ledger->value.text);
    } else {
      return wrong("unknown option " + argument);
    }
  }
  // Judged after the loop, so the order of the two options does not matter. An empty ledger name
  // was refused above, so a filled ledger_file means that the option was given.
  if (options.no_ledger && !options.ledger_file.empty()) {
    return wrong("--no-ledger and --ledger exclude each other");
  }
  // Has to come before the files are counted, since help and version need no export; export_file
  // stays empty then.
  if (options.help || options.version) return {options, {}};
  if (files.empty()) return wrong("no export file given");
  if (files.size() > 1) return wrong("more than one export file given");
  options.export_file = files[0];
  return {options, {}};
}

// Nothing ties this text to parse_command_line: an option added or changed there has to be changed
// here by hand. The last line carries no line break.
std::string usage() {
  return "Usage: a5convert-cli [options] EXPORTFILE\n"
         "\n"
         "Creates one appointment in the Solvane calendar of the logged-in user for every\n"
         "appointment of an Agendra 5 export (Text, ascii delimited, default settings), as\n"
         "the converter's window does. Start Solvane as the target user first.\n"
         "\n"
         "Options:\n"
         "  --skip N   pass over the first N appointments of the export, posting and\n"
         "             recording none of them\n"
         "  --encoding utf-8|ansi\n"
         "             read an export that has no byte-order mark as UTF-8, or as ANSI without\n"
         "             the warning given when its text looks like UTF-8; a marked export is\n"
         "             read by its mark, and one marked as UTF-16 is refused\n"
         "  --again    create every appointment, also those converted before\n"
         "  --ledger FILE\n"
         "             keep the ledger of converted appointments in FILE instead of the\n"
         "             user's own (--progress FILE is the same)\n"
         "  --no-ledger\n"
         "             keep no ledger: every appointment is created, and a later run cannot\n"
         "             tell which ones this run created\n"
         "  --strict   convert nothing of an export that will not be read whole (bytes\n"
         "             after a Ctrl-Z, lines that do not have the export's shape, line ends\n"
         "             the converter does not take); without it, such an export is\n"
         "             converted as the converter reads it, with warnings and exit code 4\n"
         "  --report DIR\n"
         "             write the run's report into the folder DIR, one file for each user and\n"
         "             computer, replaced by the user's next run; a5report reads the folder\n"
         "  --quiet    print only errors and the summary\n"
         "  --help     print this text\n"
         "  --version  print the version\n"
         "\n"
         "Every appointment created is recorded in the user's ledger, so that no run creates\n"
         "it again: the same command goes on after any stop, a later export creates only its\n"
         "new appointments, and an export converted before creates nothing.\n"
         "\n"
         "Exit codes:\n"
         "  0  every appointment is in Solvane: created now, or converted before\n"
         "  1  a failure or a stop (Ctrl+C, closing, log-off, shutdown) ended the run after\n"
         "     the login\n"
         "  2  a wrong command line, an export file that cannot be opened or is refused (also\n"
         "     one saved as UTF-16, or read as UTF-8 that is not valid UTF-8), or a ledger\n"
         "     that is refused, damaged or in use by another conversion; nothing was posted\n"
         "  3  Solvane cannot be reached or the login failed\n"
         "  4  the run went through, but the export was not read whole: see its warnings";
}

// A5_VERSION has to be a macro for a string literal, because the compiler joins the two literals
// into one.
std::string version_text() { return "a5convert-cli " A5_VERSION; }

}  // namespace cli
