#pragma once

#include <windows.h>

#include <oaidl.h>

#include <string>
#include <string_view>

namespace standin {

// Appends one line to the journal file named by A5_STANDIN_JOURNAL (read at every write, so
// a test may name the file before each run); no journal when the variable is unset.
void journal_line(const std::string& line);

// A UTF-16 text as a quoted, one-line ASCII string: printable ASCII stays, except '"' and
// '\\', which are escaped; CR, LF and TAB become \r \n \t; every other unit \uXXXX.
std::string quoted(std::wstring_view text);
std::string quoted(BSTR text);
// "TYPE:value", e.g. EMPTY, I4:3, BOOL:-1, BSTR:"x", BYREF|BSTR:"x", DISPATCH:Account#2.
std::string describe(const VARIANT& value);
// Invocation flags by name, e.g. METHOD|PROPERTYGET.
std::string describe_flags(WORD flags);
// An HRESULT as S_OK, S_FALSE or 0x8XXXXXXX.
std::string describe_hresult(HRESULT hr);

}  // namespace standin
