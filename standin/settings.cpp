/*
 * Answers where to journal and what to fail, from the environment first and from a settings file
 * second. reload_settings locates and parses that file and replaces the one FileSettings that the
 * process keeps; journal_path and failure_rules look up their variable at each call and fall back
 * to that copy. Before the first reload the copy is empty, so only the environment counts.
 */
#include "settings.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace standin {
namespace {

struct FileSettings {
  std::string journal;
  std::string fail;
};

FileSettings& file_settings() {
  static FileSettings settings;
  return settings;
}

struct KeyCloser {
  void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};

std::string registered_settings_file() {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A5Standin", 0, KEY_QUERY_VALUE, &opened) !=
      ERROR_SUCCESS) {
    return {};
  }
  const std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser> key(opened);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key.get(), "SettingsFile", nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ || size == 0) {
    return {};
  }
  // The extra byte stays zero, because size still gives the second query the smaller length; a
  // text stored without its NUL therefore ends there.
  std::vector<char> value(size + 1);
  if (RegQueryValueExA(key.get(), "SettingsFile", nullptr, &type,
                       reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS) {
    return {};
  }
  return std::string(value.data());  // the stored text may or may not end in a NUL
}

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

std::string read_file(const std::string& path) {
  std::string text;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return text;
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file.get())) > 0;) {
    text.append(block, got);
  }
  return text;
}

FileSettings parse(std::string_view text) {
  FileSettings settings;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline takes the rest of the text, and the empty view then ends the
    // loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("journal=")) settings.journal = line.substr(8);
    if (line.starts_with("fail=")) settings.fail = line.substr(5);
  }
  return settings;
}

}  // namespace

std::optional<std::string> environment(const char* name) {
  std::vector<char> value(256);
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return std::nullopt;
    // A value of 255 characters fits the first 256 bytes; one of 256 makes the call return 257,
    // and the next pass succeeds with 256.
    if (length < value.size()) return std::string(value.data(), length);
    value.resize(length);  // too small: `length` counts the terminating NUL
  }
}

void reload_settings() {
  std::string path = environment("A5_STANDIN_SETTINGS").value_or(std::string());
  if (path.empty()) path = registered_settings_file();
  // The copy is replaced whole, so a key that the new file lacks does not keep its former value.
  file_settings() = path.empty() ? FileSettings{} : parse(read_file(path));
}

std::string journal_path() {
  return environment("A5_STANDIN_JOURNAL").value_or(file_settings().journal);
}

std::string failure_rules() {
  return environment("A5_STANDIN_FAIL").value_or(file_settings().fail);
}

}  // namespace standin
