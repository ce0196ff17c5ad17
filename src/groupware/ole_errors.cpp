/*
 * Turns failures of automation calls into exceptions. A bare HRESULT gets the system's text, a
 * server's exception record keeps its own description where it has one, and the two remaining
 * cases have fixed wording. Text from the system or a server is trimmed first, and only then
 * tested for being empty.
 */
#include "ole_errors.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "bstr.h"
#include "ole_error.h"

namespace groupware {
namespace {

bool is_trimmed_away(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would count as below a space,
  // cutting accented letters off the end.
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' || byte == 0x7f || c == '.';
}

std::string fallback_text(HRESULT code) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "OLE error %.8X", static_cast<unsigned>(code));
  return text.data();
}

}  // namespace

std::string trim_message_end(std::string_view message) {
  std::size_t length = message.size();
  while (length > 0 && is_trimmed_away(message[length - 1])) --length;
  return std::string(message.substr(0, length));
}

std::string system_text(HRESULT code) {
  std::array<char, 256> buffer{};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(code), 0, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), nullptr);
  // FormatMessageA returns 0 when it has no text, which leaves an empty view here and leads to the
  // fallback: 0x80004005 would read "OLE error 80004005".
  std::string text = trim_message_end(std::string_view(buffer.data(), length));
  return text.empty() ? fallback_text(code) : text;
}

void raise_sys_error(HRESULT code) {
  throw conversion::EOleSysError(system_text(code), static_cast<std::int32_t>(code));
}

void raise_exception(const EXCEPINFO& info) {
  std::string message = trim_message_end(bstr_to_ansi(info.bstrDescription));
  // A null description, or one of only spaces and full stops, is empty by now.
  if (message.empty()) message = system_text(info.scode);
  throw conversion::EOleException(message, static_cast<std::int32_t>(info.scode),
                                  bstr_to_ansi(info.bstrSource), bstr_to_ansi(info.bstrHelpFile),
                                  info.dwHelpContext);
}

void raise_no_object() {
  throw conversion::EOleError("Variant does not reference an automation object");
}

void raise_unknown_member(std::string_view name) {
  throw conversion::EOleError("Method '" + std::string(name) +
                              "' not supported by automation object");
}

}  // namespace groupware
