// a5preview: shows the appointments that a conversion would post from an export file,
// without writing anything, and warns where the data will likely not come out as meant.
//
//   a5preview [--json] EXPORTFILE
//   a5preview --help
//
// Exit code 0 after a preview (warnings included) or the help, 2 for a bad command line or a
// file that cannot be read.
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "export_preview.h"
#include "input_file.h"
#include "record_output.h"

namespace {

constexpr int kBadInput = 2;
constexpr std::string_view kUsage = "usage: a5preview [--json] EXPORTFILE\n";
constexpr std::string_view kHelp =
    "Shows the appointments that a conversion would post from an Agendra export file,\n"
    "without any server and without writing anything. Warnings go to standard error.\n"
    "  --json   one JSON object per record and line, instead of a table\n"
    "  --help   this text\n";

struct Options {
  bool json = false;
  std::string file;
};

bool parse_arguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--json") {
      options.json = true;
    } else if (options.file.empty() && !argument.empty() && !argument.starts_with("--")) {
      options.file = argument;
    } else {
      return false;
    }
  }
  return !options.file.empty();
}

void print_preview(const preview::Preview& result, bool json) {
  for (const auto& record : result.records) {
    if (json) {
      preview::print_json_record(std::cout, record);
    } else {
      preview::print_table_record(std::cout, record);
    }
  }
  if (!json) {
    std::cout << result.records.size() << (result.records.size() == 1 ? " record" : " records")
              << '\n';
  }
  for (const auto& warning : result.warnings) preview::print_warning(std::cerr, warning);
}

int run(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kUsage << kHelp;
    return std::cout.flush() ? 0 : kBadInput;
  }
  Options options;
  if (!parse_arguments(argc, argv, options)) {
    std::cerr << kUsage;
    return kBadInput;
  }
  const preview::InputFile input = preview::read_input_file(options.file);
  if (!input.error.empty()) {
    std::cerr << "a5preview: " << options.file << ": " << input.error << '\n';
    return kBadInput;
  }
  print_preview(preview::preview_export(input.bytes), options.json);
  std::cout.flush();
  return std::cout ? 0 : kBadInput;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& failure) {
    std::cerr << "a5preview: " << failure.what() << '\n';
    return kBadInput;
  }
}
