#include "bstr.h"

#include <climits>
#include <new>
#include <utility>

namespace groupware {
namespace {

int checked_length(std::size_t length) {
  if (length > static_cast<std::size_t>(INT_MAX / 2)) throw std::bad_alloc();
  return static_cast<int>(length);
}

bool is_same_ascii(BSTR text, const std::string& ansi) {
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    const auto byte = static_cast<unsigned char>(ansi[i]);
    if (byte >= 0x80 || text[i] != byte) return false;
  }
  return true;
}

}  // namespace

std::wstring ansi_to_wide(std::string_view text) {
  if (text.empty()) return {};
  const int length = checked_length(text.size());
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), wide_length);
  return wide;
}

std::string bstr_to_ansi(BSTR text) {
  std::string ansi;
  assign_bstr_to_ansi(text, ansi);
  return ansi;
}

void assign_bstr_to_8bit(BSTR text, std::string& text8, UINT code_page) {
  const UINT length = SysStringLen(text);
  if (length == 0) {
    text8.clear();
    return;
  }
  // What a callee hands back is mostly the very text it was given. ASCII is the same in
  // every ANSI code page and in UTF-8, so a text that is ASCII and equal to `text8` converts to
  // `text8`.
  if (length == text8.size() && is_same_ascii(text, text8)) return;
  const int wide_length = checked_length(length);
  // One pass where the room suffices: neither an ANSI code page nor UTF-8 takes more than
  // three bytes for one UTF-16 unit.
  if (length <= static_cast<UINT>(INT_MAX / 6)) {
    text8.resize(std::size_t{length} * 3);
    const int converted = WideCharToMultiByte(code_page, 0, text, wide_length, text8.data(),
                                              static_cast<int>(text8.size()), nullptr, nullptr);
    if (converted > 0) {
      text8.resize(static_cast<std::size_t>(converted));
      return;
    }
  }
  const int ansi_length =
      WideCharToMultiByte(code_page, 0, text, wide_length, nullptr, 0, nullptr, nullptr);
  text8.resize(static_cast<std::size_t>(ansi_length));
  WideCharToMultiByte(code_page, 0, text, wide_length, text8.data(), ansi_length, nullptr, nullptr);
}

// Converted straight into the new string: no copy on the way.
Bstr Bstr::from_8bit(std::string_view text, UINT code_page) {
  const int length = checked_length(text.size());
  const int wide_length =
      text.empty() ? 0 : MultiByteToWideChar(code_page, 0, text.data(), length, nullptr, 0);
  BSTR made = SysAllocStringLen(nullptr, static_cast<UINT>(wide_length));
  if (made == nullptr) throw std::bad_alloc();
  if (wide_length != 0) {
    MultiByteToWideChar(code_page, 0, text.data(), length, made, wide_length);
  }
  return Bstr(made);
}

Bstr Bstr::from_wide(std::wstring_view text) {
  BSTR made = SysAllocStringLen(text.data(), static_cast<UINT>(checked_length(text.size())));
  if (made == nullptr) throw std::bad_alloc();
  return Bstr(made);
}

Bstr::Bstr(Bstr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
  if (this != &other) {
    reset();
    value_ = std::exchange(other.value_, nullptr);
  }
  return *this;
}

Bstr::~Bstr() { reset(); }

void Bstr::reset() noexcept {
  SysFreeString(value_);
  value_ = nullptr;
}

}  // namespace groupware
