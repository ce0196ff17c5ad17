#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ole_error.h"
#include "ole_errors.h"
#include "solvane_groupware.h"
#include "standin_fixture.h"

namespace {

using conversion::EOleError;
using conversion::EOleSysError;
using conversion::fieldtyp;
using groupware::SolvaneGroupware;
using groupware_test::kWorkedExampleAppointment;
using groupware_test::StandInTest;

// PostToSV of this record unchanged is journaled as kWorkedExampleAppointment, so the texts here
// and there have to change together. The line break in the body shows up in the journal as the
// escaped \\r\\n.
fieldtyp budget_review() {
  fieldtyp record;
  record.personal = true;
  record.startdate = "06/04/2001 14:00";
  record.enddate = "06/04/2001 15:30";
  record.subject = "Budget review";
  record.bodytext = "Budget review\r\nRoom 4, bring the slides";
  return record;
}

using StandInSession = StandInTest;

TEST_F(StandInSession, PostsAnAppointmentAndEveryObjectIsReleased) {
  {
    SolvaneGroupware groupware;
    groupware.CreateSession();
    groupware.Login();
    groupware.OpenCalendar();
    fieldtyp record = budget_review();
    groupware.PostToSV(record);
    // Explicit release comes before the wrapper's own end of life; the release list below has to
    // hold each object once, whatever the block's end still does.
    groupware.Release();
  }
  // What the six property puts have in common. The -3 is DISPID_PROPERTYPUT, the name Automation
  // requires on the value of a put. Strings travel by reference and booleans by value, with -1 as
  // VARIANT_TRUE.
  const std::string put = " lcid=0 flags=PROPERTYPUT argc=1 named=[-3] args=";
  const std::vector<std::string> expected = {
      "Session# Login dispid=1 lcid=0 flags=METHOD argc=0 named=[] args=[] -> S_OK",
      "Session# RootAccount dispid=2 lcid=0 flags=METHOD|PROPERTYGET argc=0 named=[] args=[] "
      "-> S_OK result=DISPATCH:Account#",
      "Account# Calendar dispid=1 lcid=0 flags=METHOD|PROPERTYGET argc=0 named=[] args=[] "
      "-> S_OK result=DISPATCH:Calendar#",
      "Calendar# Messages dispid=1 lcid=0 flags=METHOD|PROPERTYGET argc=0 named=[] args=[] "
      "-> S_OK result=DISPATCH:Messages#",
      "Messages# Add dispid=1 lcid=0 flags=METHOD argc=2 named=[] "
      "args=[BSTR:\"SV.MESSAGE.APPOINTMENT\",I4:3] -> S_OK result=DISPATCH:Appointment#",
      "Appointment# subject dispid=1" + put + "[BYREF|BSTR:\"Budget review\"] -> S_OK",
      "Appointment# StartDate dispid=2" + put + "[BYREF|BSTR:\"06/04/2001 14:00\"] -> S_OK",
      "Appointment# EndDate dispid=3" + put + "[BYREF|BSTR:\"06/04/2001 15:30\"] -> S_OK",
      "Appointment# BodyText dispid=4" + put +
          "[BYREF|BSTR:\"Budget review\\r\\nRoom 4, bring the slides\"] -> S_OK",
      "Appointment# Personal dispid=5" + put + "[BOOL:-1] -> S_OK",
      "Appointment# OnCalendar dispid=6" + put + "[BOOL:-1] -> S_OK",
  };
  // Order counts as well as content: five calls lead to the new appointment, then six puts fill
  // it, eleven in all.
  EXPECT_EQ(expected, journal("invoke"));

  // Names are looked up under the thread's locale, although the calls themselves are made with
  // lcid=0.
  const std::string locale = " lcid=" + std::to_string(GetThreadLocale()) + " names=1 -> S_OK";
  const std::vector<std::string> lookups = journal("lookup");
  ASSERT_EQ(expected.size(), lookups.size());  // one lookup per call
  EXPECT_EQ("Session# \"Login\"" + locale + " dispid=1", lookups.front());
  // Index 5 is the first put, after the lookups of Login, RootAccount, Calendar, Messages and Add.
  EXPECT_EQ("Appointment# \"subject\"" + locale + " dispid=1", lookups.at(5));

  EXPECT_EQ(std::vector<std::string>{kWorkedExampleAppointment}, journal("appointment"));
  // The posting's two, then the calendar, the account and the session.
  const std::vector<std::string> releases = {"Messages# live=4", "Appointment# live=3",
                                             "Calendar# live=2", "Account# live=1",
                                             "Session# live=0"};
  // Each count is what remains after that release: of five objects the first release leaves 4, and
  // the session, let go last, leaves 0.
  EXPECT_EQ(releases, journal("release"));
}

TEST_F(StandInSession, AnUnregisteredProgIdFailsBeforeAnyLogin) {
  // Naming an unknown class is no error yet; the ProgID is resolved in CreateSession.
  SolvaneGroupware groupware("KestrumGroupWareSession.Missing");
  try {
    groupware.CreateSession();
    ADD_FAILURE() << "no error";
  } catch (const EOleSysError& error) {
    EXPECT_EQ(CO_E_CLASSSTRING, error.ErrorCode());
    EXPECT_EQ(groupware::system_text(CO_E_CLASSSTRING), error.what());
  }
  EXPECT_THROW(groupware.Login(), EOleError);  // no session to log in with
  EXPECT_TRUE(journal().empty());
}

// Unlike an unknown ProgID, this one resolves to a class; the failure comes from creating the
// object, hence REGDB_E_CLASSNOTREG instead of CO_E_CLASSSTRING.
TEST_F(StandInSession, AClassWithoutAServerFailsAtCreation) {
  SolvaneGroupware groupware("KestrumGroupWareSession.NoServer");
  try {
    groupware.CreateSession();
    ADD_FAILURE() << "no error";
  } catch (const EOleSysError& error) {
    EXPECT_EQ(REGDB_E_CLASSNOTREG, error.ErrorCode());
  }
}

// A class whose in-process server is registered in one view of the registry only (the rig's
// ".Only32" and ".Only64" classes, their servers files that do not exist; ".Both" in both): the build that cannot
// load it is told which build to take; the build that can, but meets a broken server, gets the
// system's message as before.
TEST_F(StandInSession, AServerOnlyTheOtherBuildCanLoadNamesTheBuildToTake) {
  // The pointer size tells which build the test itself is, and so which advice and which classes
  // count as the other's. In a 64-bit build ".Only32" must give the advice to use the i686
  // converter, while ".Only64" must give the system's text.
  constexpr bool is64 = sizeof(void*) == 8;
  const std::string advice =
      is64 ? "Solvane's automation server on this computer is 32-bit. Use the 32-bit converter "
             "(i686)."
           : "Solvane's automation server on this computer is 64-bit. Use the 64-bit converter "
             "(x86_64).";
  const std::string other = is64 ? "Only32" : "Only64";
  const std::string own = is64 ? "Only64" : "Only32";
  struct Case {
    std::string prog_id;
    bool names_the_other_build;
  };
  const Case cases[] = {
      {"KestrumGroupWareSession." + other, true},
      // Wine keeps a ProgID's key apart in each view, as Windows does not.
      {"KestrumGroupWareSession." + other + "Apart", true},
      {"KestrumGroupWareSession." + own, false},
      {"KestrumGroupWareSession." + own + "Apart", false},
      // A server in this build's view too: whatever ails it, the other build is no cure.
      {"KestrumGroupWareSession.Both", false},
      {"KestrumGroupWareSession.NoServer", false},
      {"KestrumGroupWareSession.Missing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prog_id);
    SolvaneGroupware groupware(c.prog_id);
    try {
      groupware.CreateSession();
      ADD_FAILURE() << "no error";
    } catch (const EOleSysError& error) {
      if (c.names_the_other_build) {
        EXPECT_EQ(advice, error.what());
      } else {
        // Compares with the text of whatever code was raised, so these cases fix the wording
        // without fixing the code.
        EXPECT_EQ(groupware::system_text(error.ErrorCode()), error.what());
      }
    }
  }
  EXPECT_TRUE(journal().empty());
}

// One conversion's calls with a failure switched on: where it stops and what it raises.
TEST_F(StandInSession, FailureSwitchesStopTheCallsWithTheirErrors) {
  struct Case {
    const char* plan;
    const char* stage;  // the step that raises
    std::string message;
    std::optional<HRESULT> code;  // none: a plain EOleError
    // The journal's appointment lines, which also show an appointment abandoned halfway, with just
    // the puts that succeeded.
    std::vector<std::string> appointments;
  };
  const std::string subject_only =
      "Appointment# class=\"SV.MESSAGE.APPOINTMENT\" kind=3 subject=BSTR:\"Budget review\"";
  // The full line with the odd start date. Cut at its last space it loses "OnCalendar=BOOL:-1",
  // which is what the second appointment of the last case looks like.
  const std::string all_puts =
      subject_only +
      " StartDate=BSTR:\"// :\" EndDate=BSTR:\"06/04/2001 15:30\" "
      "BodyText=BSTR:\"Budget review\\r\\nRoom 4, bring the slides\" Personal=BOOL:-1 "
      "OnCalendar=BOOL:-1";
  // The rules worth knowing: an exception's text loses its final full stop, and an empty one
  // becomes the system's text for E_FAIL. Rule names match in any letter case, as "login" shows.
  // S_FALSE is raised as an error although it is a success code. A null Calendar surfaces at the
  // first post, not in OpenCalendar. "@2" spares the first call and strikes the second, so one
  // whole appointment precedes the partial one.
  const Case cases[] = {
      {"Login=exception:Wrong password.", "Login", "Wrong password", E_FAIL, {}},
      {"login=hresult:0x8ABCDEF0",
       "Login",
       "OLE error 8ABCDEF0",
       static_cast<HRESULT>(0x8ABCDEF0),
       {}},
      {"RootAccount=i4", "OpenCalendar", "Variant does not reference an automation object", {}, {}},
      {"Calendar=null", "PostToSV 1", "Variant does not reference an automation object", {}, {}},
      {"Messages=sfalse", "PostToSV 1", groupware::system_text(S_FALSE), S_FALSE, {}},
      {"Add=exception:", "PostToSV 1", groupware::system_text(E_FAIL), E_FAIL, {}},
      {"StartDate=strictdate",
       "PostToSV 1",
       "The date \"// :\" is not valid",
       DISP_E_TYPEMISMATCH,
       {subject_only}},
      {"Personal=unknown",
       "PostToSV 1",
       "Method 'Personal' not supported by automation object",
       {},
       {subject_only + " StartDate=BSTR:\"// :\" EndDate=BSTR:\"06/04/2001 15:30\" "
                       "BodyText=BSTR:\"Budget review\\r\\nRoom 4, bring the slides\""}},
      {"OnCalendar=hresult:0x8ABCDEF0@2",
       "PostToSV 2",
       "OLE error 8ABCDEF0",
       static_cast<HRESULT>(0x8ABCDEF0),
       {all_puts, all_puts.substr(0, all_puts.rfind(' '))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    // Run by hand so that each case gets its own journal. TearDown has to come first: the
    // framework has already called SetUp and will call TearDown at the end, so COM calls stay
    // paired and no journal file is left behind.
    TearDown();
    SetUp();
    // Must follow SetUp, which clears the failure variable.
    fail(c.plan);
    std::string stage = "none";
    {
      SolvaneGroupware groupware;
      const std::pair<const char*, std::function<void()>> steps[] = {
          {"CreateSession", [&] { groupware.CreateSession(); }},
          {"Login", [&] { groupware.Login(); }},
          {"OpenCalendar", [&] { groupware.OpenCalendar(); }},
          {"PostToSV 1",
           [&] {
             fieldtyp record = budget_review();
             record.startdate = "// :";
             groupware.PostToSV(record);
           }},
          {"PostToSV 2",
           [&] {
             fieldtyp record = budget_review();
             record.startdate = "// :";
             groupware.PostToSV(record);
           }},
      };
      try {
        for (const auto& [name, step] : steps) {
          // Set before the step runs, so after a throw it names the step that failed; it returns
          // to "none" only if all of them pass.
          stage = name;
          step();
        }
        stage = "none";
      } catch (const EOleError& error) {
        EXPECT_EQ(c.message, error.what());
        // Tells an error carrying an HRESULT from a plain EOleError. Both directions are checked:
        // a case without a code fails if a system error arrives.
        const auto* sys_error = dynamic_cast<const EOleSysError*>(&error);
        EXPECT_EQ(c.code.has_value(), sys_error != nullptr);
        if (sys_error != nullptr && c.code) {
          EXPECT_EQ(*c.code, sys_error->ErrorCode());
        }
      }
    }
    EXPECT_EQ(c.stage, stage);
    EXPECT_EQ(c.appointments, journal("appointment"));
    // Read after the block has destroyed the wrapper: a call that threw must not leave an object
    // alive.
    EXPECT_EQ("live=0", last_live_count());
  }
}

// A slow server: every EndDate put waits, then is carried out and journaled as usual.
TEST_F(StandInSession, ADelayedCallWaitsAndIsCarriedOut) {
  fail("EndDate=delay:150");
  DWORD waited = 0;
  {
    SolvaneGroupware groupware;
    groupware.CreateSession();
    groupware.Login();
    groupware.OpenCalendar();
    const DWORD start = GetTickCount();
    // Two posts in one session show that the delay applies to each put and is not used up by the
    // first.
    for (int i = 0; i < 2; ++i) {
      fieldtyp record = budget_review();
      groupware.PostToSV(record);
    }
    // Taken before the block ends, so the final releases do not count. Unsigned subtraction stays
    // right if the tick count wraps.
    waited = GetTickCount() - start;
  }
  // The bound is 280 ms, not 300, because GetTickCount advances in coarse steps and can read
  // short.
  EXPECT_GE(waited, 2u * 150 - 20) << "two EndDate puts of 150 ms each";  // the tick's steps
  EXPECT_EQ(std::vector<std::string>(2, kWorkedExampleAppointment), journal("appointment"));
  EXPECT_TRUE(journal("bad-failure-rule").empty());
  EXPECT_EQ("live=0", last_live_count());
}

// Rules that cannot be read are journaled byte for byte; the session works without them.
TEST_F(StandInSession, UnreadableFailureRulesAreJournaledAndIgnored) {
  // Seven rules, split at the semicolons: an unknown action in non-ASCII bytes, a missing call
  // name, an hresult and a delay without values, then delays of 0, of 60001 and with a trailing
  // unit.
  fail(
      "Login=\xE9t\xE9;=sfalse;Login=hresult:;Login=delay:;Login=delay:0;Login=delay:60001;"
      "Login=delay:5s");
  SolvaneGroupware groupware;
  groupware.CreateSession();
  // Throws and fails the test if one of the rules is applied as an error.
  groupware.Login();
  const std::vector<std::string> expected = {"\"Login=\\u00E9t\\u00E9\"", "\"=sfalse\"",
                                             "\"Login=hresult:\"",        "\"Login=delay:\"",
                                             "\"Login=delay:0\"",         "\"Login=delay:60001\"",
                                             "\"Login=delay:5s\""};
  EXPECT_EQ(expected, journal("bad-failure-rule"));
}

}  // namespace
