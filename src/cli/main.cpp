// The command-line converter: the window's conversion for scripts and administrators, with
// the console as the run's host. COM for the thread, the session's references released
// before COM goes, as in the window program.
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "com_apartment.h"
#include "command_line.h"
#include "console_run.h"
#include "ctrl_c.h"
#include "file_system.h"
#include "solvane_groupware.h"
#include "win32_progress_store.h"
#include "win32_terminal.h"

namespace {

// The intermediate file lies beside the export; a relative name would put it at the root of
// the current drive, so the run gets the full name.
std::string full_name(const std::string& name) {
  std::array<char, MAX_PATH + 1> full{};
  const DWORD length =
      GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (name.empty() || length == 0 || length >= full.size()) return name;
  return std::string(full.data(), length);
}

}  // namespace

int main(int argc, char** argv) {
  cli::Win32Terminal terminal;
  const cli::ParsedCommandLine command_line =
      cli::parse_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!command_line.options) {
    terminal.print_error("a5convert-cli: " + command_line.error + "\n\n" + cli::usage());
    return cli::kBadCommandLine;
  }
  cli::Options options = *command_line.options;
  if (options.help) {
    terminal.print(cli::usage());
    return cli::kAllPosted;
  }
  options.export_file = full_name(options.export_file);
  // Compared with the intermediate file's full name before either exists.
  if (!options.progress_file.empty()) options.progress_file = full_name(options.progress_file);

  const app::ComApartment com;
  const cli::CtrlCStop ctrl_c;
  groupware::SolvaneGroupware server;
  const auto files = conversion::make_native_file_system();
  cli::Win32ProgressStore progress_store;
  cli::ConsoleWorld world{terminal, [&ctrl_c] { return ctrl_c.requested(); }};
  world.stop_reason = [&ctrl_c] { return ctrl_c.reason(); };
  world.progress_store = &progress_store;
  return cli::convert(options, server, *files, world);
}
