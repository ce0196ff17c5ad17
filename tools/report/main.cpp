// a5report: the run reports that the command-line converter left in one folder (--report
// DIR), as a table on the console, most urgent first, and as an HTML page.
//
//   a5report [--html FILE | --no-html] DIR
//   a5report --help
//   a5report --version
//
// Exit code 0 when every report says done, or that its user has no export yet; 1 when a run
// failed, stopped or converted an export not read whole, a *.json file is no report, or there
// is none; 2 for a bad command line, a folder that cannot be read, or a page that cannot be
// written. The page goes into DIR unless --html names another file, and its full name is
// always told.
#include <cstdint>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "page_file.h"
#include "report_folder.h"
#include "report_table.h"

namespace {

using a5report::kCannotRun;

constexpr std::string_view kDefaultPage = "a5report.html";
constexpr std::string_view kUsage = "usage: a5report [--html FILE | --no-html] DIR\n";
constexpr std::string_view kHelp =
    "Shows the run reports that a5convert-cli --report DIR left in the folder DIR: one line\n"
    "per user and machine, failed runs first, then stopped ones, those of an export not read\n"
    "whole (not-whole), those of users with no export yet (no-export), and done ones. Times\n"
    "are UTC. Temporary files of runs cut off before their report was whole are warned of.\n"
    "Also writes the same table as an HTML page, with each export and the office's totals.\n"
    "  --html FILE  the page's file (by default a5report.html in DIR); a file of that name\n"
    "               is replaced only if a5report made it\n"
    "  --no-html    no page\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "Exit code 0 when every run is done or has no export yet; 1 when a run failed, stopped\n"
    "or was not whole, a\n"
    "file is no report, or there are none; 2 for a bad command line, a folder that cannot be read, or a\n"
    "page that cannot be written.\n";

struct Options {
  std::string folder;
  std::string page;  // empty: kDefaultPage in the folder
  bool no_page = false;
};

// Nothing when the command line is wrong.
bool parse(const std::vector<std::string_view>& arguments, Options& options) {
  bool folder_given = false;
  bool page_given = false;
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!options_end && argument == "--") {
      options_end = true;
    } else if (!options_end && argument == "--html") {
      if (i + 1 == arguments.size() || arguments[i + 1].empty()) return false;
      options.page = arguments[++i];
      page_given = true;
    } else if (!options_end && argument.starts_with("--html=")) {
      options.page = argument.substr(7);
      if (options.page.empty()) return false;
      page_given = true;
    } else if (!options_end && argument == "--no-html") {
      options.no_page = true;
    } else if ((options_end || !argument.starts_with("-")) && !argument.empty() && !folder_given) {
      options.folder = argument;
      folder_given = true;
    } else {
      return false;
    }
  }
  return folder_given && !(page_given && options.no_page);
}

int run(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    report::print_utf8(false, std::string(kUsage) + std::string(kHelp));
    return a5report::kAllDone;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    report::print_utf8(false, "a5report " A5_VERSION "\n");
    return a5report::kAllDone;
  }
  Options options;
  if (!parse(arguments, options)) {
    report::print_utf8(true, kUsage);
    return kCannotRun;
  }

  const auto files = report::make_native_report_files();
  const std::string folder = files->to_utf8(options.folder);
  const std::string full_folder = files->to_utf8(files->full_name(options.folder));
  a5report::FolderReports reports = a5report::read_folder(options.folder, *files);
  if (!reports.error.empty()) {
    report::print_utf8(true, "a5report: " + folder + ": cannot be read: " + reports.error + "\n");
    return kCannotRun;
  }
  a5report::sort_by_urgency(reports.entries);
  report::print_utf8(false, a5report::table_text(reports.entries));
  for (const std::string& leftover : reports.leftovers) {
    report::print_utf8(true, "a5report: warning: " + a5report::leftover_text(leftover) + "\n");
  }
  int exit_code = a5report::exit_code_for(reports.entries);

  if (!options.no_page) {
    // Beside the reports: an administrator's prompt may start in the system's own folder.
    const std::string page =
        options.page.empty() ? files->join(options.folder, std::string(kDefaultPage)) : options.page;
    const std::string page_name = files->to_utf8(files->full_name(page));
    const auto made = static_cast<std::uint64_t>(std::time(nullptr));
    const std::string error = a5report::write_page(
        *files, page, a5report::html_page(reports.entries, full_folder, made, reports.leftovers));
    if (error.empty()) {
      report::print_utf8(true, "a5report: the page is " + page_name + "\n");
    } else {
      report::print_utf8(true,
                         "a5report: " + page_name + ": the page is not written: " + error + "\n");
      exit_code = kCannotRun;
    }
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& failure) {
    report::print_utf8(true, std::string("a5report: ") + failure.what() + "\n");
    return kCannotRun;
  }
}
