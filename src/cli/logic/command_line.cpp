#include "command_line.h"

#include <charconv>
#include <string_view>

namespace cli {
namespace {

std::optional<std::uint64_t> count_of(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

ParsedCommandLine wrong(std::string error) { return {std::nullopt, std::move(error)}; }

std::optional<conversion::UnmarkedExport> encoding_named(std::string_view name) {
  if (name == "utf-8") return conversion::UnmarkedExport::utf8;
  if (name == "ansi") return conversion::UnmarkedExport::ansi;
  return std::nullopt;
}

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments) {
  Options options;
  std::vector<std::string> files;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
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
    } else if (argument == "--skip" || argument.starts_with("--skip=")) {
      std::string_view value;
      if (argument == "--skip") {
        if (i + 1 == arguments.size()) return wrong("--skip needs a number");
        value = arguments[++i];
      } else {
        value = std::string_view(argument).substr(7);
      }
      const auto skip = count_of(value);
      if (!skip)
        return wrong("--skip needs a number of appointments, not \"" + std::string(value) + "\"");
      options.skip = *skip;
    } else if (argument == "--encoding" || argument.starts_with("--encoding=")) {
      std::string_view value;
      if (argument == "--encoding") {
        if (i + 1 == arguments.size()) return wrong("--encoding needs utf-8 or ansi");
        value = arguments[++i];
      } else {
        value = std::string_view(argument).substr(11);
      }
      const auto unmarked = encoding_named(value);
      if (!unmarked) {
        return wrong("--encoding needs utf-8 or ansi, not \"" + std::string(value) + "\"");
      }
      options.unmarked = *unmarked;
    } else if (argument == "--progress" || argument.starts_with("--progress=")) {
      if (argument == "--progress") {
        if (i + 1 == arguments.size()) return wrong("--progress needs a file name");
        options.progress_file = arguments[++i];
      } else {
        options.progress_file = argument.substr(11);
      }
      if (options.progress_file.empty()) return wrong("--progress needs a file name");
    } else {
      return wrong("unknown option " + argument);
    }
  }
  if (options.help || options.version) return {options, {}};
  if (files.empty()) return wrong("no export file given");
  if (files.size() > 1) return wrong("more than one export file given");
  options.export_file = files[0];
  return {options, {}};
}

std::string usage() {
  return "Usage: a5convert-cli [options] EXPORTFILE\n"
         "\n"
         "Creates one appointment in the Solvane calendar of the logged-in user for every\n"
         "appointment of an Agendra 5 export (Text, ascii delimited, default settings), as\n"
         "the converter's window does. Start Solvane as the target user first.\n"
         "\n"
         "Options:\n"
         "  --skip N   pass over the first N appointments of the export: resumes a run that\n"
         "             ended part-way, whose message names the N to use\n"
         "  --encoding utf-8|ansi\n"
         "             read an export that has no byte-order mark as UTF-8, or as ANSI without\n"
         "             the warning given when its text looks like UTF-8; a marked export is\n"
         "             read by its mark, and one marked as UTF-16 is refused\n"
         "  --progress FILE\n"
         "             keep in FILE how far the conversion came: the same command goes on\n"
         "             after any stop, and does nothing once the export is converted\n"
         "  --quiet    print only errors and the summary\n"
         "  --help     print this text\n"
         "  --version  print the version\n"
         "\n"
         "Exit codes:\n"
         "  0  every appointment was posted (also before, by the progress file)\n"
         "  1  a failure or a stop (Ctrl+C, closing, log-off, shutdown) ended the run after\n"
         "     the login\n"
         "  2  a wrong command line, an export file that cannot be opened or is refused (also\n"
         "     one saved as UTF-16, or read as UTF-8 that is not valid UTF-8), or a progress\n"
         "     file that is refused; nothing was posted\n"
         "  3  Solvane cannot be reached or the login failed";
}

std::string version_text() { return "a5convert-cli " A5_VERSION; }

}  // namespace cli
