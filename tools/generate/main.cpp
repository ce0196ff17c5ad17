// a5genexport: writes a seeded, realistic export file for tests and benchmarks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "export_generator.h"

namespace {

// Returns 2 for wrong arguments, so that a caller can tell them from the 1 of a file that cannot
// be opened or written.
int usage() {
  std::fputs(
      "usage: a5genexport [--seed S] (--appointments N | --bytes B) OUTPUT\n"
      "  Writes an export of N appointments, or of the fewest appointments that make at least\n"
      "  B bytes (suffixes K, M, G: powers of 1024). The same seed gives the same bytes.\n",
      stderr);
  return 2;
}

// Reads decimal digits with an optional K, M or G, so "64K" gives 64 * 1024 = 65536. An empty
// text, a suffix alone, a sign, a lower-case suffix or an overflow returns false and leaves
// `value` as it was.
bool parse_count(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  std::uint64_t scale = 1;
  switch (text.back()) {
    case 'K':
      scale = 1ULL << 10;
      break;
    case 'M':
      scale = 1ULL << 20;
      break;
    case 'G':
      scale = 1ULL << 30;
      break;
    default:
      break;
  }
  if (scale != 1) text.remove_suffix(1);
  if (text.empty()) return false;
  std::uint64_t number = 0;
  for (const char c : text) {
    // The limit is tested before the multiplication, so that number * 10 + 9 fits whatever the
    // digit is.
    if (c < '0' || c > '9' || number > (UINT64_MAX - 9) / 10) return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number > UINT64_MAX / scale) return false;
  value = number * scale;
  return true;
}

// unique_ptr skips its deleter for a null pointer, so fclose is not called when fopen failed.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seed = 1;
  std::uint64_t appointments = 0;
  std::uint64_t bytes = 0;
  bool by_bytes = false;
  bool sized = false;
  const char* output = nullptr;
  // An option that stands last, without its value, falls through to usage(), as does a second
  // output name. Of several --appointments and --bytes the last one decides.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--seed" && has_value) {
      if (!parse_count(argv[++i], seed)) return usage();
    } else if (arg == "--appointments" && has_value) {
      if (!parse_count(argv[++i], appointments)) return usage();
      sized = true;
      by_bytes = false;
    } else if (arg == "--bytes" && has_value) {
      if (!parse_count(argv[++i], bytes)) return usage();
      sized = true;
      by_bytes = true;
    } else if (!arg.starts_with("--") && output == nullptr) {
      output = argv[i];
    } else {
      return usage();
    }
  }
  if (!sized || output == nullptr) return usage();

  // Opened only once the arguments are accepted, because "wb" empties an existing file. Binary
  // mode keeps the CR LF and lone breaks as generated on platforms that translate line ends.
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(output, "wb"));
  if (!file) {
    std::perror(output);
    return 1;
  }
  testdata::ExportGenerator generator(seed);
  std::string chunk = testdata::ExportGenerator::header();
  std::uint64_t written = 0;
  std::uint64_t made = 0;
  // Asked before each append, so a byte target ends with the first record that reaches it.
  // `written` counts only flushed chunks, hence the pending chunk is added; the header counts too.
  const auto done = [&] {
    return by_bytes ? written + chunk.size() >= bytes : made == appointments;
  };
  while (!done()) {
    generator.append_appointment(chunk);
    ++made;
    if (chunk.size() >= (1u << 20)) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) break;
      written += chunk.size();
      chunk.clear();
    }
  }
  // Writes what is left below the 1 MiB threshold. The flush brings out an error of the buffered
  // bytes here, as FileCloser drops the result of fclose.
  if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size() ||
      std::fflush(file.get()) != 0) {
    std::perror(output);
    return 1;
  }
  return 0;
}
