#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_run.h"
#include "fakes/recording_host.h"
#include "solvane_groupware.h"

namespace local_test {

// The stand-in server's processes (standin_server.exe) running in this prefix.
std::vector<DWORD> server_processes();
// Ends them, so that no server of an earlier test serves the next one with its settings.
void stop_servers();
// Waits until no server runs; false when one still does after the time allowed.
bool wait_for_no_server();
// Stops them and waits, a few times over: a server just being started when it is asked to end
// may not have its message queue yet. False when one still runs.
bool end_servers();

// A test against the stand-in as a local server: no server left from before, a work folder
// of its own, COM for the test's thread, and the stand-in's settings given in the settings
// file that the rig named in the registry (and not in the environment, which a server started
// by another process would not see).
class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the stand-in's settings: its journal in the work folder, and the failure rules.
  void settings(const std::string& journal_name, const std::string& fail = {}) const;
  // A file of the work folder, in Windows form.
  std::string path(const std::string& name) const;
  std::string write(const std::string& name, const std::string& bytes) const;
  // The journal's lines; the server's own lines may come a little after the client is done.
  std::vector<std::string> journal(const std::string& name) const;

 private:
  std::string folder_;
  bool com_initialised_ = false;
};

// What a conversion run shows and raises, as the window would show it.
struct Outcome {
  std::vector<std::string> boxes;  // the run's own error boxes
  std::string raised;              // what went on to the default error box; empty if nothing
  long code = 0;                   // its HRESULT, for an error with one
  friend bool operator==(const Outcome&, const Outcome&) = default;
};
std::ostream& operator<<(std::ostream& out, const Outcome& outcome);

// One Convert of `export_path`; the session stays with `groupware`, as in the program.
Outcome convert(const std::string& export_path, groupware::SolvaneGroupware& groupware);

// The system's text for an HRESULT with the default error box's full stop.
std::string box_text(HRESULT code);

}  // namespace local_test
