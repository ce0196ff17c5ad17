// preview_make_ledger: makes a ledger for the preview's tests with the core's own Ledger, as a
// conversion would have left it after posting some appointments of an export.
//
//   preview_make_ledger LEDGER EXPORT [--damage | --tear] [LINE...]
//
// Records, in the order given, the appointment of EXPORT that starts on each LINE (as the
// preview reads it; a line given twice is recorded twice). --damage then spoils the first
// entry (the ledger must hold two or more), --tear cuts the last one short. Exit code 0, or 2
// with a message.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "export_preview.h"
#include "file_system.h"
#include "fingerprint.h"
#include "ledger.h"

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "preview_make_ledger: %s\n", why.c_str());
  return 2;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int run(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) {
    return fail("usage: preview_make_ledger LEDGER EXPORT [--damage | --tear] [LINE...]");
  }
  const std::string& ledger_path = arguments[0];
  const std::string& export_path = arguments[1];
  std::string spoil;
  std::vector<std::uint64_t> lines;
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--damage" || argument == "--tear") {
      spoil = argument;
      continue;
    }
    std::uint64_t line = 0;
    const auto [end, error] =
        std::from_chars(argument.data(), argument.data() + argument.size(), line);
    if (error != std::errc() || end != argument.data() + argument.size()) {
      return fail("not a line number: " + argument);
    }
    lines.push_back(line);
  }

  const std::string export_bytes = read_all(export_path);
  if (export_bytes.empty()) return fail(export_path + ": no such export, or empty");
  const preview::Preview read = preview::preview_export(export_bytes);

  const auto files = conversion::make_native_file_system();
  // 2026-12-15 19:00 UTC: a fixed time, so that a test can rely on the entries' bytes.
  conversion::Ledger ledger(*files, ledger_path, std::chrono::steady_clock::now,
                            [] { return std::uint64_t{1797361200}; });
  const conversion::Ledger::Opening opening = ledger.open(export_path);
  if (opening.kind != conversion::Ledger::Opening::Kind::ready) return fail(opening.message);
  conversion::FingerprintMaker fingerprints;
  for (const std::uint64_t line : lines) {
    bool found = false;
    for (const preview::PreviewRecord& record : read.records) {
      if (record.line != line) continue;
      if (!ledger.record(fingerprints.of(record.record))) return fail(ledger.failure());
      found = true;
      break;
    }
    if (!found) return fail("no appointment starts on line " + std::to_string(line));
  }
  if (!ledger.close()) return fail(ledger.failure());

  if (spoil.empty()) return 0;
  std::string bytes = read_all(ledger_path);
  const std::size_t head_end = bytes.find('\n');
  if (spoil == "--damage") {
    // A digit of the first entry's fingerprint: its checksum no longer fits, and entries follow.
    if (lines.size() < 2 || head_end == std::string::npos || head_end + 4 >= bytes.size()) {
      return fail("--damage needs a ledger of two entries or more");
    }
    char& digit = bytes[head_end + 4];
    digit = digit == '0' ? '1' : '0';
  } else {
    if (lines.empty()) return fail("--tear needs an entry");
    bytes.resize(bytes.size() - 7);
  }
  write_all(ledger_path, bytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
