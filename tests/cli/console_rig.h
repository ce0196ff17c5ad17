#pragma once

// One run of the console conversion against fakes: the export in a temporary folder, the
// server, the terminal, the clocks and the ledger.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console_run.h"
#include "fakes/fake_groupware.h"
#include "fakes/temp_folder.h"
#include "file_system.h"

namespace cli {

using conversion::fakes::FakeGroupware;
using conversion::fakes::TempFolder;

inline const std::string kHeader =
    "\"Private\",\"Category\",\"Start\",\"End\",\"Text\",\"Notes\",\"Owner\",\"Alarm\"\r\n";

inline std::string appointment(const std::string& text) {
  return "0,\"alpha\",\"2001-06-04 14:00\",\"2001-06-04 15:30\",\"" + text +
         "\",\"beta\",\"gamma\",0\r\n";
}

inline bool has_call(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// An export of `count` appointments with the subjects "Appointment 1" and on.
inline std::string numbered_export(int count) {
  std::string bytes = kHeader;
  for (int i = 1; i <= count; ++i) bytes += appointment("Appointment " + std::to_string(i));
  return bytes;
}

// Writes what the program prints, one string per call: "out:", "err:" or "status:".
class RecordingTerminal : public Terminal {
 public:
  bool is_console() const override { return console; }
  void show_status(const std::string& text) override { lines.push_back("status:" + text); }
  void print(const std::string& line) override { lines.push_back("out:" + line); }
  void print_error(const std::string& line) override { lines.push_back("err:" + line); }

  std::vector<std::string> starting_with(const std::string& kind) const {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      if (line.starts_with(kind)) found.push_back(line.substr(kind.size()));
    }
    return found;
  }

  bool console = false;
  std::vector<std::string> lines;
};

// One program run's world: an export folder, the server, the terminal, the clock.
struct Rig {
  // Runs the conversion; every look at the clock finds it a second later.
  int run(const std::string& export_bytes, Options options = {}) {
    folder.write("export.txt", export_bytes);
    if (options.export_file.empty()) options.export_file = folder.path("export.txt");
    ConsoleWorld world{
        terminal, [this] { return stop && stop(); }, full_name,
        [this] {
          return std::chrono::steady_clock::time_point(std::chrono::seconds(++clock_reads));
        }};
    world.stop_reason = stop_reason;
    world.ledger_variable = ledger;
    world.publish_report = publish;
    world.wall_clock = [this] { return wall_clock; };
    return convert(options, server, *files, world);
  }

  std::vector<std::string> subjects_posted() const {
    std::vector<std::string> subjects;
    for (const auto& record : server.posted) subjects.push_back(record.subject);
    return subjects;
  }

  TempFolder folder;
  std::unique_ptr<conversion::FileSystem> files = conversion::make_native_file_system();
  std::vector<std::string> server_calls;
  FakeGroupware server{server_calls};
  RecordingTerminal terminal;
  std::function<bool()> stop;
  std::function<std::string()> stop_reason;
  // The names the tests give are full already.
  std::function<std::optional<std::string>(const std::string&)> full_name =
      [](const std::string& name) { return name; };
  int clock_reads = 0;
  std::string ledger = folder.path("appointments.ledger");
  std::function<std::string(const std::string&, const report::RunReport&)> publish;
  std::uint64_t wall_clock = 1765800000;
};

}  // namespace cli
