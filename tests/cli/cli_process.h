#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "test_files.h"

namespace cli_test {

using test_support::read_file;
using test_support::windows_path;
using test_support::write_file;

// Where things are: Unix paths of the build, seen through Wine's drive Z:.
std::string cli_path();
// A fresh, empty folder for one test, in the build tree.
std::string fresh_work_folder(const std::string& test_name);

// What one run of a5convert-cli.exe left: its exit code and its two output streams.
struct CliRun {
  DWORD exit_code = 0;
  std::string out;
  std::string err;
  bool ended = false;  // false when it did not end within the time allowed (and was ended)
};

struct CliStart {
  std::vector<std::string> arguments;
  std::string folder;            // working folder; the output files go there too
  std::string journal;           // the stand-in's journal, when given
  std::string standin_failures;  // A5_STANDIN_FAIL
  bool own_console = false;      // a console of its own, as a console window would give it
  // Runs while the program does, with its process id; then the program is waited for.
  std::function<void(DWORD process_id)> meanwhile;
};

CliRun run_cli(const CliStart& start);

// Attaches this process to the console of another, and asks for every Ctrl+C in it to be
// ignored here; detaches again when it goes.
class ConsoleOf {
 public:
  explicit ConsoleOf(DWORD process_id);
  ~ConsoleOf();
  ConsoleOf(const ConsoleOf&) = delete;
  ConsoleOf& operator=(const ConsoleOf&) = delete;
  bool attached() const noexcept { return attached_; }

 private:
  bool attached_ = false;
};

// The stand-in journal's lines, with the object serials removed ("Appointment#12" reads
// "Appointment#").
std::vector<std::string> journal_lines(const std::string& path, bool keep_serials = true);
std::vector<std::string> starting_with(const std::vector<std::string>& lines,
                                       const std::string& prefix);

}  // namespace cli_test
