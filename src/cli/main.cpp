// The command-line converter: the window's conversion for scripts and administrators, with
// the console as the run's host. COM for the thread, the session's references released
// before COM goes, as in the window program.
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bstr.h"
#include "com_apartment.h"
#include "command_line.h"
#include "console_run.h"
#include "ctrl_c.h"
#include "file_system.h"
#include "ledger_place.h"
#include "phase_log.h"
#include "report_files.h"
#include "report_writer.h"
#include "solvane_groupware.h"
#include "win32_terminal.h"

namespace {

// The run opens its files by their ANSI names, which end at MAX_PATH: a longer full name is
// no name it could use.
std::optional<std::string> full_name(const std::string& name) {
  std::array<char, MAX_PATH> full{};
  const DWORD length =
      GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return std::nullopt;
  return std::string(full.data(), length);
}

// The run's warnings are UTF-8; the terminal takes the Windows code page.
std::string ansi_of_utf8(const std::string& text) {
  std::string ansi;
  groupware::assign_bstr_to_ansi(groupware::Bstr::from_8bit(text, CP_UTF8).get(), ansi);
  return ansi;
}

std::uint64_t file_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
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
  const cli::Options& options = *command_line.options;
  if (options.help) {
    terminal.print(cli::usage());
    return cli::kAllPosted;
  }
  if (options.version) {
    terminal.print(cli::version_text());
    return cli::kAllPosted;
  }

  const groupware::ComApartment com;
  const cli::CtrlCStop ctrl_c;
  groupware::SolvaneGroupware server;
  const auto files = conversion::make_native_file_system();
  cli::ConsoleWorld world{terminal, [&ctrl_c] { return ctrl_c.requested(); }, full_name};
  world.from_utf8 = ansi_of_utf8;
  world.stop_reason = [&ctrl_c] { return ctrl_c.reason(); };
  world.ledger_variable = environment(conversion::kLedgerVariable);
  world.file_size = file_size;
  world.publish_report = [](const std::string& folder, report::RunReport facts) {
    const auto report_files = report::make_native_report_files();
    const report::Identity identity = report::system_identity();
    facts.user = identity.user;
    facts.machine = identity.machine;
    facts.export_path = report_files->to_utf8(facts.export_path);
    facts.message = report_files->to_utf8(facts.message);
    return report::publish_run_report(folder, facts, *report_files);
  };
  if (const std::string phase_log = environment(conversion::kPhaseLogVariable); !phase_log.empty()) {
    world.entering = [phase_log](conversion::RunPhase phase) {
      conversion::append_phase(phase_log, phase);
    };
  }
  return cli::convert(options, server, *files, world);
}
