#pragma once

#include <windows.h>

#include <oaidl.h>

#include <string>
#include <string_view>

namespace groupware {

// A message with its trailing spaces, control characters and full stops removed.
std::string trim_message_end(std::string_view message);
// The system's text for an HRESULT, trimmed; "OLE error XXXXXXXX" when there is none.
std::string system_text(HRESULT code);

// Raise conversion::EOleSysError for a failed HRESULT, with the system text.
[[noreturn]] void raise_sys_error(HRESULT code);
// Raise conversion::EOleException from a server's exception record.
[[noreturn]] void raise_exception(const EXCEPINFO& info);
// Raise conversion::EOleError for a call through a reference that holds no object.
[[noreturn]] void raise_no_object();
// Raise conversion::EOleError for a member name that the object does not know.
[[noreturn]] void raise_unknown_member(std::string_view name);

}  // namespace groupware
