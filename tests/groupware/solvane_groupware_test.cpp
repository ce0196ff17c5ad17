/*
 * Runs SolvaneGroupware against five fakes linked like the real object tree: the session gives the
 * account, the account the calendar, the calendar its messages, and adding a message gives the
 * appointment. The tests create a session, log in, open the calendar and post records, in that
 * order. They then compare the shared event list for order and releases, and each fake's recorded
 * calls for flags and arguments. Other tests make one link fail or yield no object and check which
 * references are kept.
 */
#include <windows.h>

#include <oleauto.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_dispatch.h"
#include "ole_error.h"
#include "solvane_groupware.h"

namespace {

using conversion::EOleError;
using conversion::EOleException;
using conversion::fieldtyp;
using groupware::DispatchRef;
using groupware::SolvaneGroupware;
using groupware_test::FakeDispatch;
using groupware_test::MemberBehaviour;
using groupware_test::returns_nothing;
using groupware_test::returns_object;

// Clearing the pointer also zeroes the low bytes that lVal shares with it, so one function serves
// all three types.
MemberBehaviour returns_value(VARTYPE type) {
  return [type](DISPPARAMS&, VARIANT* result, EXCEPINFO*) {
    result->vt = type;  // VT_I4 0, VT_EMPTY, or VT_DISPATCH with a null pointer
    result->pdispVal = nullptr;
    return S_OK;
  };
}

// Personal is set and the body is filled, so both optional puts happen. The "never sent" texts
// would show up in an exact comparison of calls if one of them reached the server.
fieldtyp full_record() {
  fieldtyp record;
  record.personal = true;
  record.text2 = "never sent 2";
  record.startdate = "06/04/2001 14:00";
  record.enddate = "06/04/2001 15:30";
  record.subject = "Budget review";
  record.bodytext = "Budget review\r\nRoom 4";
  record.text6 = "never sent 6";
  record.text7 = "never sent 7";
  record.flag8 = true;
  return record;
}

// The fakes are declared before groupware, so they are destroyed after it and are still alive when
// it lets go of its references.
class SolvaneCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    session.on("Login", returns_nothing());
    session.on("RootAccount", returns_object(&account));
    account.on("Calendar", returns_object(&calendar));
    calendar.on("Messages", returns_object(&messages));
    messages.on("Add", returns_object(&appointment));
    // A put to a name outside this list, or spelled in another case, fails its lookup with
    // DISP_E_UNKNOWNNAME.
    for (const char* property :
         {"subject", "StartDate", "EndDate", "BodyText", "Personal", "OnCalendar"}) {
      appointment.on(property, returns_nothing());
    }
  }

  // Clears the events so that a test sees only what follows the opening. Reference counts and the
  // fakes' recorded calls carry on.
  void open_calendar() {
    groupware.CreateSession();
    groupware.Login();
    groupware.OpenCalendar();
    events->clear();
  }

  // "Member FLAGS args..." of every call the appointment side received.
  std::vector<std::string> posting_calls() const {
    // Grouped by object, not by time. For a single posting the two agree, since the calendar is
    // called first, then the messages, then the appointment.
    std::vector<std::string> calls;
    for (const FakeDispatch* object : {&calendar, &messages, &appointment}) {
      for (const groupware_test::SeenCall& seen : object->calls()) {
        std::string line = seen.member + " " + std::to_string(seen.flags);
        for (const std::string& argument : seen.arguments) line += " " + argument;
        for (const DISPID id : seen.named) line += " named:" + std::to_string(id);
        calls.push_back(line);
      }
    }
    return calls;
  }

  std::shared_ptr<std::vector<std::string>> events = std::make_shared<std::vector<std::string>>();
  FakeDispatch session{"Session", events};
  FakeDispatch account{"Account", events};
  FakeDispatch calendar{"Calendar", events};
  FakeDispatch messages{"Messages", events};
  FakeDispatch appointment{"Appointment", events};
  SolvaneGroupware groupware{[this] { return DispatchRef::share(&session); }};
};

TEST_F(SolvaneCalls, OpensTheCalendarThroughTheLoggedInSession) {
  groupware.CreateSession();
  groupware.Login();
  groupware.OpenCalendar();
  const std::vector<std::string> expected = {
      "lookup Session.Login",       "invoke Session.Login",    "lookup Session.RootAccount",
      "invoke Session.RootAccount", "lookup Account.Calendar", "invoke Account.Calendar"};
  EXPECT_EQ(expected, *events);
  EXPECT_EQ(DISPATCH_METHOD, session.calls().at(0).flags);
  EXPECT_FALSE(session.calls().at(0).result_given);
  // Method and property get together let the server implement the member either way; a bare Login
  // asks for no result and is sent as a method only.
  EXPECT_EQ(DISPATCH_METHOD | DISPATCH_PROPERTYGET, session.calls().at(1).flags);
  EXPECT_EQ(&account, groupware.account_obj().object());
  EXPECT_EQ(&calendar, groupware.calendar_obj().object());
}

TEST_F(SolvaneCalls, PostsOneAppointmentWithTheFixedCallsInOrder) {
  open_calendar();
  fieldtyp record = full_record();
  groupware.PostToSV(record);

  // The number after each name is the flags: 3 is method or property get, 1 method, 4 property
  // put. Puts carry the named argument -3, DISPID_PROPERTYPUT. Texts go by reference and booleans
  // by value, with true as -1.
  const std::vector<std::string> expected = {
      "Messages 3",
      "Add 1 BSTR:\"SV.MESSAGE.APPOINTMENT\" I4:3",
      "subject 4 BYREF|BSTR:\"Budget review\" named:-3",
      "StartDate 4 BYREF|BSTR:\"06/04/2001 14:00\" named:-3",
      "EndDate 4 BYREF|BSTR:\"06/04/2001 15:30\" named:-3",
      "BodyText 4 BYREF|BSTR:\"Budget review\\u000D\\u000ARoom 4\" named:-3",
      "Personal 4 BOOL:-1 named:-3",
      "OnCalendar 4 BOOL:-1 named:-3"};
  EXPECT_EQ(expected, posting_calls());
  // The posting's references go in this order; the calendar stays.
  ASSERT_LE(2u, events->size());
  EXPECT_EQ("released Messages", events->at(events->size() - 2));
  EXPECT_EQ("released Appointment", events->back());
  EXPECT_EQ(1u, calendar.references());
}

// The subject is put even when empty, whereas an empty body or a false personal flag leaves its
// put out.
TEST_F(SolvaneCalls, OptionalPutsFollowTheRecord) {
  struct Case {
    const char* title;
    std::string subject;
    std::string body;
    bool personal;
    std::vector<std::string> invoked;
  };
  const Case cases[] = {
      {"empty subject still put",
       "",
       "b",
       true,
       {"Messages", "Add", "subject", "StartDate", "EndDate", "BodyText", "Personal",
        "OnCalendar"}},
      {"no body, not personal",
       "s",
       "",
       false,
       {"Messages", "Add", "subject", "StartDate", "EndDate", "OnCalendar"}},
  };
  open_calendar();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    events->clear();
    fieldtyp record;
    record.subject = c.subject;
    record.bodytext = c.body;
    record.personal = c.personal;
    groupware.PostToSV(record);
    std::vector<std::string> invoked;
    for (const std::string& event : *events) {
      // Cuts "invoke Messages.Add" down to "Add".
      if (event.starts_with("invoke ")) invoked.push_back(event.substr(event.find('.') + 1));
    }
    EXPECT_EQ(c.invoked, invoked);
    // Finds this posting's subject put among the calls of all rounds. Messages and Add go to other
    // fakes, so the appointment got two calls fewer than were invoked. In the second round it
    // holds 6 + 4 = 10 calls, and 10 - 6 + 2 = 6 is the first new one.
    EXPECT_EQ(
        "BYREF|BSTR:\"" + c.subject + "\"",
        appointment.calls().at(appointment.calls().size() - c.invoked.size() + 2).arguments.at(0));
  }
}

// The releases follow the failed EndDate directly, which shows that neither the later puts nor
// OnCalendar were tried.
TEST_F(SolvaneCalls, AFailingPutEndsThePostingAndBothReferencesAreReleased) {
  appointment.on("EndDate", groupware_test::raises(DISP_E_TYPEMISMATCH, L"Bad date."));
  open_calendar();
  fieldtyp record = full_record();
  EXPECT_THROW(groupware.PostToSV(record), EOleException);

  const std::vector<std::string> tail = {"invoke Appointment.EndDate", "released Messages",
                                         "released Appointment"};
  ASSERT_LE(tail.size(), events->size());
  EXPECT_EQ(tail, std::vector<std::string>(events->end() - 3, events->end()));
  EXPECT_EQ(0u, messages.references());
  EXPECT_EQ(0u, appointment.references());
}

TEST_F(SolvaneCalls, TextsComeBackFromTheServerIntoTheRecord) {
  appointment.on("subject", [](DISPPARAMS& params, VARIANT*, EXCEPINFO*) {
    // The server owns the by-reference string during the call, so it must free the old text before
    // storing a new one.
    SysFreeString(*params.rgvarg[0].pbstrVal);
    *params.rgvarg[0].pbstrVal = SysAllocString(L"Budget review (moved)");
    return S_OK;
  });
  open_calendar();
  fieldtyp record = full_record();
  groupware.PostToSV(record);
  EXPECT_EQ("Budget review (moved)", record.subject);
  // A text the server leaves alone survives the round trip unchanged.
  EXPECT_EQ("06/04/2001 14:00", record.startdate);
}

// The record's texts go to the server from its encoding, both ways; the message class stays
// ANSI. The ANSI code page here is the Western one (1252).
TEST_F(SolvaneCalls, TheRecordsTextsGoInTheirEncodingAndComeBackInIt) {
  struct Case {
    conversion::TextEncoding encoding;
    std::string text;      // every text of the record
    std::string sent;      // as the server sees it
    std::string returned;  // what the record holds after the server put "Café €" into subject
  };
  // The bytes C3 BC are one character, U+00FC, in UTF-8 but two in the ANSI code page, as the last
  // case shows. The emoji U+1F642 travels as the surrogate pair D83D DE42, and describe prints
  // each half by itself. The same server text comes back as different bytes, depending on the
  // record's encoding.
  const std::vector<Case> cases = {
      {conversion::TextEncoding::ansi, "M\xFCnchen 5 \x80", R"(M\u00FCnchen 5 \u20AC)",
       "Caf\xE9 \x80"},
      {conversion::TextEncoding::utf8, "M\xC3\xBCnchen 5 \xE2\x82\xAC \xF0\x9F\x99\x82",
       R"(M\u00FCnchen 5 \u20AC \uD83D\uDE42)", "Caf\xC3\xA9 \xE2\x82\xAC"},
      {conversion::TextEncoding::ansi, "M\xC3\xBC", R"(M\u00C3\u00BC)", "Caf\xE9 \x80"},
  };
  appointment.on("subject", [](DISPPARAMS& params, VARIANT*, EXCEPINFO*) {
    SysFreeString(*params.rgvarg[0].pbstrVal);
    *params.rgvarg[0].pbstrVal = SysAllocString(L"Caf\u00E9 \u20AC");
    return S_OK;
  });
  open_calendar();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    // Calls pile up over the rounds, so this marks where the current posting begins.
    const std::size_t calls_before = appointment.calls().size();
    fieldtyp record;
    record.encoding = c.encoding;
    record.subject = record.startdate = record.enddate = record.bodytext = c.text;
    groupware.PostToSV(record);
    std::vector<std::string> sent;
    for (std::size_t i = calls_before; i < appointment.calls().size(); ++i) {
      const groupware_test::SeenCall& seen = appointment.calls()[i];
      if (seen.member != "OnCalendar") sent.push_back(seen.arguments.at(0));
    }
    const std::string argument = "BYREF|BSTR:\"" + c.sent + "\"";
    // Subject, both dates and body make four. OnCalendar is skipped above because its argument is
    // a boolean.
    EXPECT_EQ(sent, std::vector<std::string>(4, argument));
    EXPECT_EQ(messages.calls().back().arguments.at(0), "BSTR:\"SV.MESSAGE.APPOINTMENT\"");
    EXPECT_EQ(record.subject, c.returned);
    EXPECT_EQ(record.bodytext, c.text);
  }
}

// The factory gives the first session, throws on the second request and gives another session on
// the third. The failed attempt must neither drop the old reference nor add one.
TEST_F(SolvaneCalls, FailedSessionCreationKeepsThePreviousSession) {
  int made = 0;
  FakeDispatch second("Second", events);
  SolvaneGroupware flaky([&]() -> DispatchRef {
    ++made;
    if (made == 2) throw conversion::EOleSysError("OLE error 800401F3", CO_E_CLASSSTRING);
    return DispatchRef::share(made == 1 ? &session : &second);
  });
  flaky.CreateSession();
  EXPECT_THROW(flaky.CreateSession(), conversion::EOleSysError);
  EXPECT_EQ(&session, flaky.session_obj().object());
  EXPECT_EQ(1u, session.references());

  flaky.CreateSession();  // a later run's session replaces the first
  EXPECT_EQ(&second, flaky.session_obj().object());
  EXPECT_EQ(0u, session.references());
}

// A failed lookup leaves the account from the earlier opening in place, still with its one
// reference. The next test shows the other side: once the lookup has succeeded, a failing
// invocation empties it.
TEST_F(SolvaneCalls, AccountIsKeptWhenItsLookupFails) {
  open_calendar();
  // The scripted failure wins although RootAccount still has a behaviour.
  session.fail_lookup("RootAccount", DISP_E_UNKNOWNNAME);
  try {
    groupware.OpenCalendar();
    ADD_FAILURE() << "no error";
  } catch (const EOleError& error) {
    EXPECT_STREQ("Method 'RootAccount' not supported by automation object", error.what());
  }
  EXPECT_EQ(&account, groupware.account_obj().object());
  EXPECT_EQ(1u, account.references());
}

TEST_F(SolvaneCalls, AccountIsEmptiedWhenItsInvocationFails) {
  open_calendar();
  session.on("RootAccount", groupware_test::returns_hresult(E_UNEXPECTED));
  EXPECT_THROW(groupware.OpenCalendar(), conversion::EOleSysError);
  EXPECT_EQ(VT_EMPTY, groupware.account_obj().type());
  EXPECT_EQ(0u, account.references());
  EXPECT_EQ(1u, calendar.references());  // the calendar call was not reached
}

// Whatever the server returned is kept with its type, and the error comes only when the next
// member is to be called on it.
TEST_F(SolvaneCalls, AResultThatIsNoObjectIsStoredAndNeverCalledThrough) {
  for (const VARTYPE type : {VT_I4, VT_EMPTY, VT_DISPATCH}) {
    SCOPED_TRACE(type);
    session.on("RootAccount", returns_value(type));
    groupware.CreateSession();
    events->clear();
    try {
      groupware.OpenCalendar();
      ADD_FAILURE() << "no error";
    } catch (const EOleError& error) {
      EXPECT_STREQ("Variant does not reference an automation object", error.what());
    }
    EXPECT_EQ(type, groupware.account_obj().type());
    const std::vector<std::string> expected = {"lookup Session.RootAccount",
                                               "invoke Session.RootAccount"};
    // No lookup on the account fake appears, so the error was raised before any server was asked.
    EXPECT_EQ(expected, *events);
  }
}

// The replaced behaviours stay in force for the rest of the loop, so the order of the two cases
// matters.
TEST_F(SolvaneCalls, APostingStopsAtTheCallAfterANullObject) {
  struct Case {
    FakeDispatch* object;
    const char* member;
  };
  open_calendar();
  // Add first: once Messages gives no object, Add is never reached.
  for (const Case& c : {Case{&messages, "Add"}, Case{&calendar, "Messages"}}) {
    SCOPED_TRACE(c.member);
    c.object->on(c.member, returns_value(VT_DISPATCH));
    events->clear();
    fieldtyp record = full_record();
    try {
      groupware.PostToSV(record);
      ADD_FAILURE() << "no error";
    } catch (const EOleError& error) {
      EXPECT_STREQ("Variant does not reference an automation object", error.what());
    }
    for (const std::string& event : *events) EXPECT_FALSE(event.starts_with("lookup Appointment"));
  }
  // The first case did obtain Messages; its reference must be gone although the posting ended in
  // an error.
  EXPECT_EQ(0u, messages.references());
}

// A fake logs its release only when its count reaches zero, so three events also prove that no
// extra reference to any of them was left.
TEST_F(SolvaneCalls, ReleaseLetsGoOfCalendarAccountAndSessionInThatOrder) {
  open_calendar();
  groupware.Release();
  const std::vector<std::string> expected = {"released Calendar", "released Account",
                                             "released Session"};
  EXPECT_EQ(expected, *events);
}

}  // namespace
