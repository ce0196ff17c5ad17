#pragma once

#include <windows.h>

#include <oaidl.h>

#include <string>
#include <string_view>

#include "journal_quoting.h"

namespace standin {

// The journal: one line per event, appended as it happens (a call's line as the call
// returns); objects are named Kind#serial (Session, Account, Calendar, Messages, Appointment),
// texts are quoted() and values describe()d, so every line stays one line whatever the texts
// hold.
//
//   create OBJ live=N                        an object was made; N objects now live
//   lookup OBJ "NAME" lcid=L names=C -> HR dispid=D
//                                            GetIDsOfNames: the name exactly as received
//   invoke OBJ MEMBER dispid=D lcid=L flags=F argc=N named=[ids] args=[values] -> HR
//          [exception="DESCRIPTION"] [result=VALUE]     (-> exit: the switch "exit")
//                                            Invoke: args in the caller's order (the first
//                                            argument first, i.e. rgvarg read from its end)
//   appointment OBJ class="..." kind=K [PROPERTY=VALUE]... [alive]
//                                            what an appointment holds at its final release
//                                            (or, with "alive", at DLL unload); only the
//                                            properties that were put, in member order
//   release OBJ live=N                       final release of an object
//   unload-check live=N locks=M              DllCanUnloadNow
//   detach live=N                            the DLL leaves the process
//   exit live=N locks=M [asked]              the local server ends (asked: told to by a
//                                            WM_CLOSE, with objects perhaps still live)
//   bad-failure-rule "RULE"                  a failure rule that could not be read

// Appends one line to the journal file of the settings (settings.h) as of the last refresh;
// none when there is none. The line is in the file when this returns (one WriteFile, the file
// kept open while objects live), so a process killed after it still leaves it. The file is
// looked up afresh when a session is created and at the DLL's own events (unload check,
// detach), so a test may name the file before each run.
void journal_line(const std::string& line);
// Reads A5_STANDIN_JOURNAL again.
void refresh_journal();
// Whether lines are being written: callers skip building lines that would go nowhere.
bool journaling();

// A member name as ASCII; any other unit reads '?'.
std::string narrow(std::wstring_view text);
// "TYPE:value", e.g. EMPTY, I4:3, BOOL:-1, BSTR:"x", BYREF|BSTR:"x", DISPATCH:Account#2.
std::string describe(const VARIANT& value);
// Invocation flags by name, e.g. METHOD|PROPERTYGET.
std::string describe_flags(WORD flags);
// An HRESULT as S_OK, S_FALSE or 0x8XXXXXXX.
std::string describe_hresult(HRESULT hr);

}  // namespace standin
