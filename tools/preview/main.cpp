// a5preview: shows the appointments that a conversion would post from an export file,
// without writing anything, and warns where the data will likely not come out as meant.
// It marks those that the user's ledger holds: a delta conversion passes them over.
//
//   a5preview [--json] [--strict] [--ledger FILE | --no-ledger] EXPORTFILE
//   a5preview --help
//   a5preview --version
//
// Exit code 0 after a preview (warnings included unless --strict) or the help; 1 after a
// preview with warnings under --strict; 2 for a bad command line, a file that cannot be read,
// one that a conversion refuses for its encoding, or a ledger that is damaged or unreadable.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "export_preview.h"
#include "file_system.h"
#include "input_file.h"
#include "ledger_contents.h"
#include "ledger_place.h"
#include "preview_ledger.h"
#include "preview_output.h"

namespace {

constexpr int kWarned = 1;
constexpr int kBadInput = 2;
constexpr const char* kUsage =
    "usage: a5preview [--json] [--strict] [--ledger FILE | --no-ledger] EXPORTFILE\n";
constexpr const char* kHelp =
    "Shows the appointments that a conversion would post from an Agendra export file,\n"
    "without any server and without writing anything. Warnings go to standard error.\n"
    "Each appointment that the ledger holds is marked as converted before; the others\n"
    "are new, and a conversion creates only those. The ledger is the one a conversion\n"
    "keeps: the file named by A5CONVERT_LEDGER, else the user's own; it is only read.\n"
    "  --json         one JSON object per record and line, instead of a table\n"
    "  --strict       exit code 1 when there are warnings\n"
    "  --ledger FILE  the ledger to read instead\n"
    "  --no-ledger    read no ledger and mark nothing\n"
    "  --help         this text\n"
    "  --version      the version\n";

struct Options {
  bool json = false;
  bool strict = false;
  bool no_ledger = false;
  std::string ledger;
  std::string file;
};

bool parse_arguments(int argc, char** argv, Options& options) {
  bool ledger_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--json") {
      options.json = true;
    } else if (argument == "--strict") {
      options.strict = true;
    } else if (argument == "--no-ledger" && !options.no_ledger) {
      options.no_ledger = true;
    } else if ((argument == "--ledger" || argument.starts_with("--ledger=")) && !ledger_given) {
      ledger_given = true;
      if (argument == "--ledger") {
        if (++i == argc) return false;
        options.ledger = argv[i];
      } else {
        options.ledger = argument.substr(std::string_view("--ledger=").size());
      }
      if (options.ledger.empty()) return false;
    } else if (options.file.empty() && !argument.empty() && !argument.starts_with("--")) {
      options.file = argument;
    } else {
      return false;
    }
  }
  return !options.file.empty() && !(ledger_given && options.no_ledger);
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void complain(const Options& options, const std::string& why) {
  std::fprintf(stderr, "a5preview: %s: %s\n", options.file.c_str(), why.c_str());
}

int run(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kBadInput;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::fputs("a5preview " A5_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kBadInput;
  }
  Options options;
  if (!parse_arguments(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return kBadInput;
  }
  preview::InputFile input(options.file);
  if (!input.error().empty()) {
    complain(options, input.error());
    return kBadInput;
  }
  // The ledger is read whole before the first record goes out: a damaged one shows nothing,
  // so that no appointment is shown as new by mistake.
  const std::unique_ptr<conversion::FileSystem> files = conversion::make_native_file_system();
  const preview::LedgerChoice ledger = preview::choose_ledger(
      *files, options.no_ledger, options.ledger, environment(conversion::kLedgerVariable));
  conversion::LedgerContents contents;
  preview::LedgerReading reading;
  reading.kind = preview::LedgerReading::Kind::missing;
  if (!ledger.path.empty()) reading = preview::read_ledger(*files, ledger.path, contents);
  if (reading.kind == preview::LedgerReading::Kind::damaged ||
      reading.kind == preview::LedgerReading::Kind::unreadable) {
    std::fprintf(stderr, "a5preview: %s: %s\n", ledger.path.c_str(), reading.message.c_str());
    return kBadInput;
  }
  // A ledger named but not there marks every record as new; the user's own, not there yet,
  // leaves the output as it was before there were ledgers.
  const bool marking = reading.kind == preview::LedgerReading::Kind::loaded || ledger.named;
  // Records go out as they are read; the warnings follow them.
  preview::RecordWriter writer(stdout, options.json, marking);
  if (!reading.warning.empty()) writer.warning({0, reading.warning});
  preview::LedgerMarking marker(contents, writer);
  preview::PreviewSink& sink = marking ? static_cast<preview::PreviewSink&>(marker) : writer;
  const preview::PreviewEnd end = preview::preview_export(input, sink);
  const bool written = end.refused_unread || writer.finish(stderr);
  if (marking && reading.kind == preview::LedgerReading::Kind::missing && !end.refused_unread) {
    std::fprintf(stderr,
                 "a5preview: note: there is no ledger \"%s\" yet: no appointment was converted "
                 "with it before\n",
                 ledger.path.c_str());
  }
  if (end.read_error != 0) {
    complain(options, "cannot be read");
    return kBadInput;
  }
  if (!end.refusal.empty()) {
    complain(options, end.refusal);
    return kBadInput;
  }
  if (!written) return kBadInput;
  return options.strict && writer.warned() ? kWarned : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "a5preview: %s\n", failure.what());
    return kBadInput;
  }
}
