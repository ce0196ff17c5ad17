#include "journal.h"

#include <oleauto.h>

#include <array>
#include <cstdio>

#include "object_registry.h"
#include "settings.h"

namespace standin {
namespace {

std::string hex(unsigned value, int digits) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%0*X", digits, value);
  return text.data();
}

// The journal file, kept open while the stand-in has live objects and written one line at a
// time with a single WriteFile: what WriteFile has taken the system keeps, so a client killed
// right after a call leaves that call's line. Opening and closing the file for every line
// cost about 300 us a line under Wine, some twenty times a kept handle's write
// (docs/performance.md).
// Between sessions it is closed, so that a test may delete or replace it.
class JournalFile {
 public:
  JournalFile() = default;
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;
  ~JournalFile() { close(); }

  // Appends `line` to the file at `path`, opening it when it is not open; nothing when it
  // cannot be opened.
  void append(const std::string& path, const std::string& line) {
    if (handle_ == INVALID_HANDLE_VALUE) {
      // Append access alone: every write goes to the end, after what others appended.
      handle_ = CreateFileA(path.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ == INVALID_HANDLE_VALUE) return;
    }
    DWORD written = 0;
    WriteFile(handle_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }

  void close() noexcept {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct Journal {
  std::string path = journal_path();  // as of the last refresh
  JournalFile file;
};

// Looking the file up for every line would cost more than the call being journaled.
Journal& journal() {
  static Journal instance;
  return instance;
}

}  // namespace

void refresh_journal() {
  journal().file.close();
  journal().path = journal_path();
}

bool journaling() { return !journal().path.empty(); }

void journal_line(const std::string& line) {
  Journal& current = journal();
  if (current.path.empty()) return;
  std::string text;
  text.reserve(line.size() + 1);
  text += line;
  text += '\n';
  current.file.append(current.path, text);
  if (live_objects() == 0) current.file.close();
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
