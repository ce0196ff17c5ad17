/*
 * Keeps two running totals for the process: tally_appointment adds one appointment and its text
 * lengths, and write_tally appends the totals as one line to a file. Writing does not reset them.
 */
#include "tally.h"

#include <oleauto.h>

#include <cstdio>
#include <memory>
#include <string>

namespace standin {
namespace {

struct Tally {
  unsigned long long appointments = 0;
  unsigned long long characters = 0;
};

Tally& tally() {
  static Tally counts;
  return counts;
}

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

}  // namespace

void tally_appointment(const std::vector<VARIANT>& properties) {
  ++tally().appointments;
  for (const VARIANT& value : properties) {
    if (value.vt == VT_BSTR) tally().characters += SysStringLen(value.bstrVal);
  }
}

void write_tally() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetEnvironmentVariableA("A5_STANDIN_TALLY", path, sizeof path);
  // A path that does not fit makes the call return the size it needs, so nothing is written then
  // either.
  if (length == 0 || length >= sizeof path) return;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "ab"));
  if (!file) return;
  const std::string line = "appointments=" + std::to_string(tally().appointments) +
                           " characters=" + std::to_string(tally().characters) + "\n";
  std::fputs(line.c_str(), file.get());
}

}  // namespace standin
