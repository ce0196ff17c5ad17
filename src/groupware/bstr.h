#pragma once

#include <windows.h>

#include <oleauto.h>

#include <string>
#include <string_view>

namespace groupware {

// Sole owner of one BSTR; frees it with SysFreeString.
class Bstr {
 public:
  Bstr() noexcept = default;
  // Text in the ANSI code page; an empty text gives an empty BSTR, never a null one.
  static Bstr from_ansi(std::string_view text) { return from_8bit(text, CP_ACP); }
  // The same from the code page given (CP_ACP or CP_UTF8).
  static Bstr from_8bit(std::string_view text, UINT code_page);
  static Bstr from_wide(std::wstring_view text);

  Bstr(Bstr&& other) noexcept;
  Bstr& operator=(Bstr&& other) noexcept;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr();

  BSTR get() const noexcept { return value_; }
  // The slot itself, for a by-reference argument: a callee may replace what stands in it,
  // and whatever stands there at the end is freed.
  BSTR* slot() noexcept { return &value_; }
  void reset() noexcept;

 private:
  explicit Bstr(BSTR owned) noexcept : value_(owned) {}
  BSTR value_ = nullptr;
};

// A BSTR's text (all SysStringLen characters) in the code page given (CP_ACP or CP_UTF8),
// into `text8`, reusing the room it has; null gives "".
void assign_bstr_to_8bit(BSTR text, std::string& text8, UINT code_page);
// A BSTR's text (all SysStringLen characters) in the ANSI code page; null gives "".
std::string bstr_to_ansi(BSTR text);
// The same, into `ansi`, reusing the room it has.
inline void assign_bstr_to_ansi(BSTR text, std::string& ansi) {
  assign_bstr_to_8bit(text, ansi, CP_ACP);
}
// UTF-16 from the ANSI code page.
std::wstring ansi_to_wide(std::string_view text);

}  // namespace groupware
