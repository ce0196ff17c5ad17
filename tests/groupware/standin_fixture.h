#pragma once

#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace groupware_test {

// The journal line of the worked example's appointment with every property put.
inline const std::string kWorkedExampleAppointment =
    "Appointment# class=\"SV.MESSAGE.APPOINTMENT\" kind=3 subject=BSTR:\"Budget review\" "
    "StartDate=BSTR:\"06/04/2001 14:00\" EndDate=BSTR:\"06/04/2001 15:30\" "
    "BodyText=BSTR:\"Budget review\\r\\nRoom 4, bring the slides\" Personal=BOOL:-1 "
    "OnCalendar=BOOL:-1";

// COM for the test's thread, and a fresh journal of the stand-in server (A5_STANDIN_JOURNAL)
// with no failures asked for unless a test sets A5_STANDIN_FAIL.
class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void fail(const char* plan) { SetEnvironmentVariableA("A5_STANDIN_FAIL", plan); }
  // The journal's lines, object serials removed ("Session#12" reads "Session#").
  std::vector<std::string> journal() const;
  // The journal lines that begin with `kind` and a space, without that word.
  std::vector<std::string> journal(const std::string& kind) const;
  // The live-object count of the journal's last line.
  std::string last_live_count() const;

 private:
  std::string journal_path_;
  bool com_initialised_ = false;
};

}  // namespace groupware_test
