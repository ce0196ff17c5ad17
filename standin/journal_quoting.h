#pragma once

#include <windows.h>

#include <oleauto.h>

#include <string>
#include <string_view>

namespace standin {

// A UTF-16 text as a quoted, one-line ASCII string: printable ASCII stays, except '"' and
// '\\', which are escaped; CR, LF and TAB become \r \n \t; every other unit \uXXXX.
// On its own, so that a test reading the journal quotes its texts by the same rule.
std::string quoted(std::wstring_view text);
// A null BSTR reads null.
std::string quoted(BSTR text);

}  // namespace standin
