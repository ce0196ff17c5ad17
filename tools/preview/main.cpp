// a5preview: shows the appointments that a conversion would post from an export file,
// without writing anything, and warns where the data will likely not come out as meant.
//
//   a5preview [--json] [--strict] EXPORTFILE
//   a5preview --help
//   a5preview --version
//
// Exit code 0 after a preview (warnings included unless --strict) or the help; 1 after a
// preview with warnings under --strict; 2 for a bad command line, a file that cannot be read,
// or one that a conversion refuses for its encoding.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "export_preview.h"
#include "input_file.h"
#include "preview_output.h"

namespace {

constexpr int kWarned = 1;
constexpr int kBadInput = 2;
constexpr const char* kUsage = "usage: a5preview [--json] [--strict] EXPORTFILE\n";
constexpr const char* kHelp =
    "Shows the appointments that a conversion would post from an Agendra export file,\n"
    "without any server and without writing anything. Warnings go to standard error.\n"
    "  --json     one JSON object per record and line, instead of a table\n"
    "  --strict   exit code 1 when there are warnings\n"
    "  --help     this text\n"
    "  --version  the version\n";

struct Options {
  bool json = false;
  bool strict = false;
  std::string file;
};

bool parse_arguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--json") {
      options.json = true;
    } else if (argument == "--strict") {
      options.strict = true;
    } else if (options.file.empty() && !argument.empty() && !argument.starts_with("--")) {
      options.file = argument;
    } else {
      return false;
    }
  }
  return !options.file.empty();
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
  // Records go out as they are read; the warnings follow them.
  preview::RecordWriter writer(stdout, options.json);
  const preview::PreviewEnd end = preview::preview_export(input, writer);
  const bool written = end.refused_unread || writer.finish(stderr);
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
