#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/temp_folder.h"
#include "ole_error.h"
#include "solvane_groupware.h"
#include "standin_fixture.h"

namespace {

using conversion::fakes::TempFolder;
using groupware::SolvaneGroupware;
using groupware_test::StandInTest;

// The stand-in's settings from a file named by A5_STANDIN_SETTINGS or the registry, with the
// fixture's A5_STANDIN_JOURNAL taken away unless a test puts it back.
class StandInSettings : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    // Has to follow the base SetUp, which sets this variable; left in place it would win over the
    // file's journal line.
    SetEnvironmentVariableA("A5_STANDIN_JOURNAL", nullptr);
    SetEnvironmentVariableA("A5_STANDIN_SETTINGS", folder_.path("settings.txt").c_str());
  }
  void TearDown() override {
    // The base class clears only its own two variables, so this one would reach the next test.
    SetEnvironmentVariableA("A5_STANDIN_SETTINGS", nullptr);
    StandInTest::TearDown();
  }

  void settings(const std::string& text) const { folder_.write("settings.txt", text); }
  std::string file(const std::string& name) const { return folder_.path(name); }
  std::string read(const std::string& name) const {
    // Lets a test tell a journal that was never created from an empty one.
    return TempFolder::read(file(name)).value_or("(none)");
  }

  // A session and its login; the login's error text, or "ok".
  static std::string login() {
    // Destroyed before the caller gets the result, so the session's release is already journaled
    // when the test reads the file.
    SolvaneGroupware groupware;
    try {
      groupware.CreateSession();
      groupware.Login();
    } catch (const conversion::EOleError& error) {
      return error.what();
    }
    return "ok";
  }

 private:
  TempFolder folder_;
};

TEST_F(StandInSettings, AreReadAfreshForEachSession) {
  // Only the first "=" ends the key: the value of "fail" is the whole rule "Login=exception:Told
  // by the file."
  settings("journal=" + file("first.log") + "\nfail=Login=exception:Told by the file.\n");
  EXPECT_EQ("Told by the file", login());
  // Replaces the whole file; with no fail line left, the second login succeeds only if the first
  // session's rule is forgotten.
  settings("journal=" + file("second.log") + "\n");
  EXPECT_EQ("ok", login());

  const std::string first = read("first.log");
  EXPECT_NE(std::string::npos, first.find("exception=\"Told by the file.\"")) << first;
  EXPECT_TRUE(first.ends_with(" live=0\n")) << first;
  const std::string second = read("second.log");
  EXPECT_TRUE(second.starts_with("create Session#")) << second;
  EXPECT_NE(std::string::npos, second.find("Login dispid=1 lcid=0 flags=METHOD argc=0 named=[] "
                                           "args=[] -> S_OK"))
      << second;
}

TEST_F(StandInSettings, TheEnvironmentWinsOverTheFile) {
  settings("journal=" + file("file.log") + "\nfail=Login=exception:Told by the file.\n");
  SetEnvironmentVariableA("A5_STANDIN_JOURNAL", file("environment.log").c_str());
  // Both sources now fail the login, so the message tells which rule was used.
  fail("Login=hresult:0x8ABCDEF0");
  EXPECT_EQ("OLE error 8ABCDEF0", login());
  EXPECT_EQ("(none)", read("file.log"));
  EXPECT_NE(std::string::npos, read("environment.log").find("-> 0x8ABCDEF0"));
}

TEST_F(StandInSettings, UnknownLinesAreIgnoredAndLinesMayEndInCrLf) {
  // "Journal" and "failures" are not known keys, so neither the capitalised file nor the S_FALSE
  // failure may appear. The empty "fail=" asks for nothing.
  settings("# the stand-in's settings\r\nJournal=" + file("capitalised.log") +
           "\r\nfailures=Login=sfalse\r\njournal=" + file("crlf.log") + "\r\nfail=\r\n");
  EXPECT_EQ("ok", login());
  EXPECT_EQ("(none)", read("capitalised.log"));
  // Found under this name only if the carriage return was not taken into the path.
  EXPECT_TRUE(read("crlf.log").starts_with("create Session#"));
}

TEST_F(StandInSettings, AMissingFileMeansNoJournalAndNoFailures) {
  settings("journal=" + file("before.log") + "\nfail=Login=sfalse\n");
  EXPECT_NE("ok", login());
  SetEnvironmentVariableA("A5_STANDIN_SETTINGS", file("missing.txt").c_str());
  // Kept for comparison: a session that still used the old path would add to this file.
  const std::string before = read("before.log");
  EXPECT_EQ("ok", login());
  EXPECT_EQ(before, read("before.log"));  // the earlier file's journal is not kept
}

// A local server started by another process may not see the client's environment.
TEST_F(StandInSettings, TheRegistryNamesTheFileWhenTheEnvironmentDoesNot) {
  settings("journal=" + file("registry.log") + "\n");
  SetEnvironmentVariableA("A5_STANDIN_SETTINGS", nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\A5Standin", 0, nullptr, 0,
                                           KEY_SET_VALUE, nullptr, &key, nullptr));
  const std::string name = file("settings.txt");
  // The length of a REG_SZ value includes the closing null, hence the 1 added to the size.
  const LONG set =
      RegSetValueExA(key, "SettingsFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                     static_cast<DWORD>(name.size() + 1));
  // The outcome is kept and checked after the clean-up, so the registry value is gone before an
  // expectation can fail.
  const std::string result = set == ERROR_SUCCESS ? login() : "not set";
  RegDeleteValueA(key, "SettingsFile");
  RegCloseKey(key);
  EXPECT_EQ("ok", result);
  EXPECT_TRUE(read("registry.log").starts_with("create Session#"));
}

}  // namespace
