#include "journal.h"

#include <oleauto.h>

#include <array>
#include <cstdio>
#include <memory>

#include "object_registry.h"
#include "settings.h"

namespace standin {
namespace {

std::string hex(unsigned value, int digits) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%0*X", digits, value);
  return text.data();
}

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

}  // namespace

// The journal file as of the last refresh: looking it up for every line would cost more than
// the call being journaled.
std::string& current_journal() {
  static std::string path = journal_path();
  return path;
}

void refresh_journal() { current_journal() = journal_path(); }

bool journaling() { return !current_journal().empty(); }

void journal_line(const std::string& line) {
  const std::string& path = current_journal();
  if (path.empty()) return;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "ab"));
  if (!file) return;
  std::fputs(line.c_str(), file.get());
  std::fputs("\n", file.get());
}

std::string narrow(std::wstring_view text) {
  std::string out;
  for (const wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::string describe(const VARIANT& value) {
  const bool by_reference = (value.vt & VT_BYREF) != 0;
  const std::string prefix = by_reference ? "BYREF|" : "";
  switch (value.vt & ~VT_BYREF) {
    case VT_EMPTY:
      return prefix + "EMPTY";
    case VT_NULL:
      return prefix + "NULL";
    case VT_I4:
      return prefix + "I4:" + std::to_string(by_reference ? *value.plVal : value.lVal);
    case VT_BOOL:
      return prefix + "BOOL:" + std::to_string(by_reference ? *value.pboolVal : value.boolVal);
    case VT_BSTR:
      return prefix + "BSTR:" + quoted(by_reference ? *value.pbstrVal : value.bstrVal);
    case VT_DISPATCH:
      return prefix + "DISPATCH:" + object_name(by_reference ? *value.ppdispVal : value.pdispVal);
    default:
      return "VT:0x" + hex(value.vt, 4);
  }
}

std::string describe_flags(WORD flags) {
  static constexpr std::pair<WORD, const char*> names[] = {
      {DISPATCH_METHOD, "METHOD"},
      {DISPATCH_PROPERTYGET, "PROPERTYGET"},
      {DISPATCH_PROPERTYPUT, "PROPERTYPUT"},
      {DISPATCH_PROPERTYPUTREF, "PROPERTYPUTREF"}};
  std::string out;
  WORD rest = flags;
  for (const auto& [bit, name] : names) {
    if ((flags & bit) == 0) continue;
    out += (out.empty() ? "" : "|") + std::string(name);
    rest = static_cast<WORD>(rest & ~bit);
  }
  if (rest != 0 || out.empty()) out += (out.empty() ? "0x" : "|0x") + hex(rest, 4);
  return out;
}

std::string describe_hresult(HRESULT hr) {
  if (hr == S_OK) return "S_OK";
  if (hr == S_FALSE) return "S_FALSE";
  return "0x" + hex(static_cast<unsigned>(hr), 8);
}

}  // namespace standin
