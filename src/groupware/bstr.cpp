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
  const UINT length = SysStringLen(text);
  if (length == 0) return {};
  const int wide_length = checked_length(length);
  const int ansi_length =
      WideCharToMultiByte(CP_ACP, 0, text, wide_length, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<std::size_t>(ansi_length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, wide_length, ansi.data(), ansi_length, nullptr, nullptr);
  return ansi;
}

Bstr Bstr::from_ansi(std::string_view text) { return from_wide(ansi_to_wide(text)); }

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
