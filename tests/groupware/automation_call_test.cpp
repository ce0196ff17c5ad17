/*
 * Makes late-bound OLE Automation calls with call_member on a fake object and checks what reaches
 * the object and what comes back. A test scripts the fake's answer for a member name, calls
 * through an AutomationReference that holds the fake, then looks at the recorded call, the event
 * list or the reference counts. The order being checked is name lookup, emptying of the result,
 * invocation, and then either copying by-reference strings back or raising an error. The error
 * tests tell three exception types apart and follow how each message is chosen and trimmed.
 */
#include <windows.h>

#include <oleauto.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "automation_call.h"
#include "fake_dispatch.h"
#include "ole_error.h"
#include "ole_errors.h"

namespace {

using conversion::EOleError;
using conversion::EOleException;
using conversion::EOleSysError;
using groupware::AutomationReference;
using groupware::call_member;
using groupware::CallArgument;
using groupware::DispatchRef;
using groupware::MemberKind;
using groupware_test::FakeDispatch;
using groupware_test::MemberBehaviour;

class AutomationCall : public ::testing::Test {
 protected:
  // The target shares the fixture's fake, which accounts for the one reference that remains after
  // a call.
  void SetUp() override { target.store(DispatchRef::share(&server)); }

  // Replaces the text of by-reference argument `position` (0: the last argument).
  static MemberBehaviour rewrites_reference(UINT position, const wchar_t* text, HRESULT hr = S_OK) {
    // By the COM rule for in/out strings the callee frees the BSTR it was given and leaves a new
    // one for the caller to free. The lambda copies the pointer, not the characters, so the text
    // must live until the call; literals do.
    return [=](DISPPARAMS& params, VARIANT*, EXCEPINFO*) {
      BSTR& slot = *params.rgvarg[position].pbstrVal;
      SysFreeString(slot);
      slot = SysAllocString(text);
      return hr;
    };
  }

  // Both fakes write to this one list, so lookups, invocations and releases stand in the order in
  // which they happened across objects.
  std::shared_ptr<std::vector<std::string>> events = std::make_shared<std::vector<std::string>>();
  FakeDispatch server{"Server", events};
  // Put into a result before a call, to show when the call lets go of the old value.
  FakeDispatch old_result{"Old", events};
  // Declared last and so destroyed first: its reference is released while server still exists.
  AutomationReference target;
};

TEST_F(AutomationCall, FlagsAndNamedArgumentFollowTheKindOfCall) {
  struct Case {
    const char* member;
    MemberKind kind;
    // How many entries are passed from the front of the arguments array; 1 passes only the text
    // "x".
    std::size_t argument_count;
    bool wants_result;
    WORD flags;
    std::vector<DISPID> named;
  };
  // A call without arguments whose result is wanted may be a method or a property read, so it
  // carries both flags. With arguments, or with no result wanted, only the method flag is set. OLE
  // requires the value of a property put to be named DISPID_PROPERTYPUT.
  const Case cases[] = {
      {"Login", MemberKind::method, 0, false, DISPATCH_METHOD, {}},
      {"RootAccount", MemberKind::method, 0, true, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}},
      {"Add", MemberKind::method, 2, true, DISPATCH_METHOD, {}},
      {"subject", MemberKind::property_put, 1, false, DISPATCH_PROPERTYPUT, {DISPID_PROPERTYPUT}},
  };
  const CallArgument arguments[] = {CallArgument::string_value("x"), CallArgument::integer(3)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    server.on(c.member, groupware_test::returns_nothing());
    AutomationReference result;
    call_member(target, c.member, c.kind, std::span(arguments, c.argument_count),
                c.wants_result ? &result : nullptr);
    const groupware_test::SeenCall& seen = server.calls().back();
    EXPECT_EQ(c.member, seen.member);
    EXPECT_EQ(c.flags, seen.flags);
    EXPECT_EQ(c.named, seen.named);
    EXPECT_EQ(c.argument_count, seen.arguments.size());
    EXPECT_EQ(c.wants_result, seen.result_given);
    // The invocation carries locale 0, while the lookup uses the locale of the thread.
    EXPECT_EQ(0u, seen.locale);
    EXPECT_TRUE(seen.iid_null);
    EXPECT_TRUE(seen.exception_given);
    EXPECT_FALSE(seen.argument_error_given);
  }
}

TEST_F(AutomationCall, ArgumentsStandLastFirstInTheirFourKinds) {
  server.on("Add", groupware_test::returns_nothing());
  std::string variable = "by ref";
  // The truth value has to arrive as VARIANT_TRUE, which is -1 and not 1. Only the string
  // reference is passed with the BYREF flag.
  const CallArgument arguments[] = {CallArgument::string_value("SV.MESSAGE.APPOINTMENT"),
                                    CallArgument::integer(3), CallArgument::boolean_true(),
                                    CallArgument::string_reference(variable)};
  call_member(target, "Add", MemberKind::method, arguments);
  // The fake lists rgvarg from its end, so a block in call order would show reversed.
  const std::vector<std::string> expected = {"BSTR:\"SV.MESSAGE.APPOINTMENT\"", "I4:3", "BOOL:-1",
                                             "BYREF|BSTR:\"by ref\""};
  EXPECT_EQ(expected, server.calls().back().arguments);
}

TEST_F(AutomationCall, TextsGoThroughTheAnsiCodePageWithEveryByte) {
  server.on("subject", groupware_test::returns_nothing());
  // The explicit length of 5 keeps the NUL and what follows it. The expected text supposes ANSI
  // code page 1252, where byte 80 is U+20AC.
  const std::string texts[] = {std::string("\xE9\x80\0x\xFE", 5), ""};
  const char* expected[] = {"BYREF|BSTR:\"\\u00E9\\u20AC\\u0000x\\u00FE\"", "BYREF|BSTR:\"\""};
  for (int i = 0; i < 2; ++i) {
    std::string variable = texts[i];
    const CallArgument value = CallArgument::string_reference(variable);
    call_member(target, "subject", MemberKind::property_put, std::span(&value, 1));
    // An empty text is an empty BSTR, not a null one (which would read "null").
    EXPECT_EQ(expected[i], server.calls().back().arguments.at(0));
    // The callee left the string alone, so the variable must keep every byte, the NUL included.
    EXPECT_EQ(texts[i], variable);
  }
}

TEST_F(AutomationCall, ReferenceStringsAreCopiedBackOnlyAfterSuccess) {
  server.on("Changes", rewrites_reference(0, L"changed \u00FE"));
  server.on("Fails", rewrites_reference(0, L"changed", E_FAIL));
  std::string variable = "original";
  const CallArgument value = CallArgument::string_reference(variable);

  // The fake has already replaced the BSTR when it returns E_FAIL, so the new text exists but must
  // not reach the variable.
  EXPECT_THROW(call_member(target, "Fails", MemberKind::method, std::span(&value, 1)),
               EOleSysError);
  EXPECT_EQ("original", variable);

  call_member(target, "Changes", MemberKind::method, std::span(&value, 1));
  EXPECT_EQ("changed \xFE", variable);
}

// The copy back compares the returned text with the variable first: a text of the same
// length changed in place, or one that is not ASCII, still comes back.
TEST_F(AutomationCall, ReferenceStringsOfTheSameLengthComeBackChanged) {
  struct Case {
    std::string before;
    const wchar_t* written;  // in place over the callee's BSTR, as long as `before`
    std::string after;
  };
  // The first two texts change while their length stays the same; the last two are written back
  // unchanged, one of them with a byte outside ASCII.
  const Case cases[] = {
      {"original", L"ORIGINAL", "ORIGINAL"},
      {"abc", L"ab\u00E9", "ab\xE9"},
      {"ab\xE9", L"ab\u00E9", "ab\xE9"},
      {"same", L"same", "same"},
  };
  for (const Case& c : cases) {
    server.on("InPlace", [&c](DISPPARAMS& params, VARIANT*, EXCEPINFO*) {
      // Overwrites the characters and keeps the BSTR itself, so neither its address nor its length
      // gives the change away.
      BSTR slot = *params.rgvarg[0].pbstrVal;
      for (UINT i = 0; i < SysStringLen(slot); ++i) slot[i] = c.written[i];
      return S_OK;
    });
    std::string variable = c.before;
    const CallArgument value = CallArgument::string_reference(variable);
    call_member(target, "InPlace", MemberKind::method, std::span(&value, 1));
    EXPECT_EQ(c.after, variable) << c.before;
  }
}

TEST_F(AutomationCall, CopyBackRunsFromTheLastArgumentToTheFirst) {
  server.on("Both", [](DISPPARAMS& params, VARIANT*, EXCEPINFO*) {
    // rgvarg runs backwards, so index 0 is the last argument and gets "second", while index 1 is
    // the first argument.
    for (UINT i = 0; i < params.cArgs; ++i) {
      SysFreeString(*params.rgvarg[i].pbstrVal);
      *params.rgvarg[i].pbstrVal = SysAllocString(i == 0 ? L"second" : L"first");
    }
    return S_OK;
  });
  // One variable behind both arguments makes the order visible: "second" is copied back first,
  // then "first" overwrites it.
  std::string variable = "x";
  const CallArgument arguments[] = {CallArgument::string_reference(variable),
                                    CallArgument::string_reference(variable)};
  call_member(target, "Both", MemberKind::method, arguments);
  EXPECT_EQ("first", variable);  // the first argument is copied back last
}

TEST_F(AutomationCall, EveryCallLooksItsNameUpAgainInTheThreadLocale) {
  server.on("Login", groupware_test::returns_nothing());
  const LCID saved = GetThreadLocale();
  const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
  ASSERT_TRUE(SetThreadLocale(german));
  call_member(target, "Login", MemberKind::method, {});
  // Set back before the second call, so the two lookups run under different locales and later
  // tests find the thread as it was.
  SetThreadLocale(saved);
  call_member(target, "Login", MemberKind::method, {});

  // The second lookup shows that the member's id is not kept from one call to the next, even on
  // the same object.
  const std::vector<std::string> expected = {"lookup Server.Login", "invoke Server.Login",
                                             "lookup Server.Login", "invoke Server.Login"};
  EXPECT_EQ(expected, *events);
  EXPECT_EQ((std::vector<LCID>{german, saved}), server.lookup_locales());
}

TEST_F(AutomationCall, ResultIsEmptiedAfterTheLookupAndBeforeTheInvocation) {
  server.on("RootAccount", groupware_test::returns_object(&server));
  AutomationReference result;
  // The result alone holds this fake, so emptying the result appears as "released Old" in the
  // event list.
  result.store(DispatchRef::share(&old_result));
  call_member(target, "RootAccount", MemberKind::method, {}, &result);

  const std::vector<std::string> expected = {"lookup Server.RootAccount", "released Old",
                                             "invoke Server.RootAccount"};
  EXPECT_EQ(expected, *events);
  // The state of the result slot as the callee found it, before writing its own value.
  EXPECT_EQ("EMPTY", server.calls().back().result_before);
  EXPECT_EQ(&server, result.object());
}

TEST_F(AutomationCall, FailedLookupLeavesTheResultAsItWas) {
  // Lookup comes before the result is emptied, so a name that cannot be resolved costs the caller
  // nothing.
  server.fail_lookup("RootAccount", DISP_E_UNKNOWNNAME);
  AutomationReference result;
  result.store(DispatchRef::share(&old_result));
  EXPECT_THROW(call_member(target, "RootAccount", MemberKind::method, {}, &result), EOleError);
  EXPECT_EQ(&old_result, result.object());
  EXPECT_EQ(1u, old_result.references());
  EXPECT_TRUE(server.calls().empty());
}

TEST_F(AutomationCall, FailedInvocationLeavesTheResultEmpty) {
  // Writes an integer into the result and then fails, so the half-made value has to be cleared as
  // well as the old object released.
  server.on("RootAccount", [](DISPPARAMS&, VARIANT* result, EXCEPINFO*) {
    result->vt = VT_I4;
    result->lVal = 7;
    return E_FAIL;
  });
  AutomationReference result;
  result.store(DispatchRef::share(&old_result));
  EXPECT_THROW(call_member(target, "RootAccount", MemberKind::method, {}, &result), EOleSysError);
  EXPECT_EQ(VT_EMPTY, result.type());
  EXPECT_EQ(0u, old_result.references());
}

TEST_F(AutomationCall, ReleasesEveryReferenceItTook) {
  server.on("Login", groupware_test::returns_nothing());
  server.on("Fails", groupware_test::returns_hresult(E_FAIL));
  call_member(target, "Login", MemberKind::method, {});
  // This call ends by throwing, so a reference taken for its duration has to be given back on that
  // path too.
  EXPECT_THROW(call_member(target, "Fails", MemberKind::method, {}), EOleSysError);
  EXPECT_EQ(1u, server.references());  // the target's own
}

enum class ErrorType { ole_error, sys_error, exception };

ErrorType type_of(const EOleError& error) {
  // The narrowest type is asked for first; an error that is both an EOleException and an
  // EOleSysError would otherwise be reported as sys_error.
  if (dynamic_cast<const EOleException*>(&error) != nullptr) return ErrorType::exception;
  if (dynamic_cast<const EOleSysError*>(&error) != nullptr) return ErrorType::sys_error;
  return ErrorType::ole_error;
}

TEST_F(AutomationCall, EachFailureRaisesItsErrorWithItsMessage) {
  // Fetched at run time because the wording of system messages depends on the language of Windows.
  const std::string unspecified = groupware::system_text(E_FAIL);
  struct Case {
    const char* title;
    // Prepares a new fake; an empty function leaves "Member" unknown, so the lookup itself fails.
    std::function<void(FakeDispatch&)> setup;
    ErrorType type;
    std::string message;
    // Compared only if the error is an EOleSysError, so the 0 of the unknown name is not looked
    // at. Codes with the top bit set need a cast, since a braced initializer refuses to narrow the
    // unsigned literal.
    HRESULT code;
  };
  // Success codes such as S_FALSE and 0004ABCD raise an error too. The message is the server's
  // description if trimming leaves any of it, else the system text for the code, else "OLE error"
  // with eight hex digits.
  const Case cases[] = {
      {"unknown name", [](FakeDispatch&) {}, ErrorType::ole_error,
       "Method 'Member' not supported by automation object", 0},
      {"other lookup failure",
       [](FakeDispatch& s) { s.fail_lookup("Member", static_cast<HRESULT>(0x8ABCDEF1)); },
       ErrorType::sys_error, "OLE error 8ABCDEF1", static_cast<HRESULT>(0x8ABCDEF1)},
      {"S_FALSE", [](FakeDispatch& s) { s.on("Member", groupware_test::returns_hresult(S_FALSE)); },
       ErrorType::sys_error, groupware::system_text(S_FALSE), S_FALSE},
      {"unknown HRESULT",
       [](FakeDispatch& s) {
         s.on("Member", groupware_test::returns_hresult(static_cast<HRESULT>(0x8ABCDEF0)));
       },
       ErrorType::sys_error, "OLE error 8ABCDEF0", static_cast<HRESULT>(0x8ABCDEF0)},
      {"success code without text, eight digits",
       [](FakeDispatch& s) { s.on("Member", groupware_test::returns_hresult(0x0004ABCD)); },
       ErrorType::sys_error, "OLE error 0004ABCD", 0x0004ABCD},
      {"exception, full stop",
       [](FakeDispatch& s) { s.on("Member", groupware_test::raises(E_INVALIDARG, L"Bad date.")); },
       ErrorType::exception, "Bad date", E_INVALIDARG},
      {"exception, stops, spaces and CR LF",
       [](FakeDispatch& s) {
         // Stops, blanks and line ends are cut from the end only: " . .  \r\n" goes, while the
         // stop after "Mid" and the inner line break stay.
         s.on("Member", groupware_test::raises(E_FAIL, L"Mid. dle\r\nline . .  \r\n"));
       },
       ErrorType::exception, "Mid. dle\r\nline", E_FAIL},
      {"exception, empty description",
       [](FakeDispatch& s) { s.on("Member", groupware_test::raises(E_FAIL, L"")); },
       ErrorType::exception, unspecified, E_FAIL},
      {"exception, nothing left after trimming",
       [](FakeDispatch& s) { s.on("Member", groupware_test::raises(E_FAIL, L" ..\r\n\t")); },
       ErrorType::exception, unspecified, E_FAIL},
      {"exception, no text for the scode",
       [](FakeDispatch& s) {
         // Neither the description nor the system has a text here, so both fallbacks are passed
         // and the bare code remains.
         s.on("Member", groupware_test::raises(static_cast<HRESULT>(0x8ABCDEF0), L""));
       },
       ErrorType::exception, "OLE error 8ABCDEF0", static_cast<HRESULT>(0x8ABCDEF0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case gets its own fake, so no scripted answer carries over. It is declared before the
    // reference, which therefore lets go of it first.
    FakeDispatch member_server("Member", events);
    c.setup(member_server);
    AutomationReference reference;
    reference.store(DispatchRef::share(&member_server));
    try {
      call_member(reference, "Member", MemberKind::method, {});
      // Reached only if call_member returns normally; it records the failure and the loop goes on
      // with the next case.
      ADD_FAILURE() << "no error";
    } catch (const EOleError& error) {
      EXPECT_EQ(c.type, type_of(error));
      EXPECT_EQ(c.message, error.what());
      if (const auto* sys_error = dynamic_cast<const EOleSysError*>(&error)) {
        EXPECT_EQ(c.code, sys_error->ErrorCode());
      }
    }
  }
}

TEST_F(AutomationCall, ExceptionCarriesTheServersRecord) {
  server.on("StartDate", groupware_test::raises(DISP_E_TYPEMISMATCH, L"Invalid date.", L"Solvane",
                                                L"C:\\help\\sv.hlp", 4711));
  try {
    call_member(target, "StartDate", MemberKind::method, {});
    ADD_FAILURE() << "no error";
  } catch (const EOleException& error) {
    EXPECT_STREQ("Invalid date", error.what());
    EXPECT_EQ(DISP_E_TYPEMISMATCH, error.ErrorCode());  // scode, not wCode
    // Only the description loses its trailing stop; the source and the help file come through as
    // the server gave them.
    EXPECT_EQ("Solvane", error.Source());
    EXPECT_EQ("C:\\help\\sv.hlp", error.HelpFile());
    EXPECT_EQ(4711u, error.HelpContext());
  }
}

TEST_F(AutomationCall, SystemTextsAreTrimmed) {
  const std::string text = groupware::system_text(E_OUTOFMEMORY);
  // Has to hold before text.back() below, which is undefined on an empty string.
  ASSERT_FALSE(text.empty());
  // Windows has a message for this code, so the numeric fallback must not appear.
  EXPECT_EQ(std::string::npos, text.find("OLE error"));
  const char last = text.back();
  EXPECT_TRUE(last != '.' && last != ' ' && last != '\n' && last != '\r') << text;
}

TEST(AutomationCallThroughNoObject, RaisesWithoutLookingAnythingUp) {
  AutomationReference empty;
  AutomationReference integer;
  // Written straight into the variant to build states that hold no object: here a plain integer.
  integer.result_slot()->vt = VT_I4;
  integer.result_slot()->lVal = 42;
  AutomationReference null_object;
  // The type alone claims an object, so the pointer has to be checked as well before anything is
  // called through it.
  null_object.result_slot()->vt = VT_DISPATCH;
  null_object.result_slot()->pdispVal = nullptr;

  for (const AutomationReference* reference : {&empty, &integer, &null_object}) {
    try {
      call_member(*reference, "Calendar", MemberKind::method, {});
      ADD_FAILURE() << "no error";
    } catch (const EOleError& error) {
      // No COM call was made, so there is no HRESULT to carry and the plain error type is
      // expected.
      EXPECT_EQ(ErrorType::ole_error, type_of(error));
      EXPECT_STREQ("Variant does not reference an automation object", error.what());
    }
  }
}

}  // namespace
