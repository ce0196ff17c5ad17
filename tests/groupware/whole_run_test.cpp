#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_run.h"
#include "fakes/recording_host.h"
#include "fakes/temp_folder.h"
#include "file_system.h"
#include "solvane_groupware.h"
#include "standin_fixture.h"

namespace {

using groupware_test::kWorkedExampleAppointment;
using groupware_test::StandInTest;

using WholeRun = StandInTest;

// The worked example, from the export file through the Windows files into the stand-in.
TEST_F(WholeRun, TheWorkedExampleBecomesOneAppointment) {
  const auto sample = conversion::fakes::TempFolder::read(A5_WORKED_EXAMPLE);
  ASSERT_TRUE(sample.has_value()) << A5_WORKED_EXAMPLE;
  conversion::fakes::TempFolder folder;
  // The conversion works on a copy in a temporary folder, not on the sample itself.
  folder.write("export.txt", *sample);
  conversion::fakes::RecordingHost host(folder.path("export.txt"));
  {
    groupware::SolvaneGroupware groupware;
    const auto files = conversion::make_native_file_system();
    conversion::ConversionRun run(host, groupware, *files);
    run.Button1Click();
    // The block then ends, so the session is gone before the live count is read.
    run.release();
  }
  EXPECT_TRUE(host.errors().empty());

  std::vector<std::string> members;
  for (const std::string& line : journal("invoke")) {
    // Cuts out the member name: in "Session# Login dispid=1" the space is at 8 and " dispid=" at
    // 14, so 5 characters from 9 give "Login".
    members.push_back(line.substr(line.find(' ') + 1, line.find(" dispid=") - line.find(' ') - 1));
  }
  const std::vector<std::string> expected_members = {
      "Login",     "RootAccount", "Calendar", "Messages", "Add",       "subject",
      "StartDate", "EndDate",     "BodyText", "Personal", "OnCalendar"};
  EXPECT_EQ(expected_members, members);
  EXPECT_EQ(std::vector<std::string>{kWorkedExampleAppointment}, journal("appointment"));
  EXPECT_EQ("live=0", last_live_count());
}

}  // namespace
