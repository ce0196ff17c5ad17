// The program's peak working set for conversions of made-up exports of the sizes given, each
// in a program process of its own, through the window, with the stand-in's journal off.
//   working_set_driver FOLDER MEGABYTES...
// Prints one line "MEGABYTES PEAK_BYTES APPOINTMENTS" per size; the exports are made in
// FOLDER and deleted again. Exit code 0 when every conversion posted every appointment.
#include <windows.h>

#include <psapi.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "app_process.h"
#include "e2e_paths.h"
#include "export_maker.h"
#include "window_probe.h"

namespace {

constexpr DWORD conversion_limit_ms = 30 * 60 * 1000;

// The peak working set of the program once it has converted the export, read while the
// program still runs.
SIZE_T convert_and_measure(const std::string& export_path) {
  // A new ledger for each measurement, beside the export: one left from before would ask
  // whether to create its appointments again.
  const std::string ledger = export_path + ".ledger";
  std::filesystem::remove(ledger);
  e2e::AppProcess app("", {}, std::nullopt, ledger);
  const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, app.id());
  if (process == nullptr) throw std::runtime_error("cannot query the program");
  e2e::set_text(app.window().Edit1, export_path);
  bool finished = false;
  {
    e2e::Press convert(app.window().Button1, conversion_limit_ms);
    finished = convert.finished();
  }
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  const BOOL measured = GetProcessMemoryInfo(process, &counters, sizeof counters);
  CloseHandle(process);
  if (!finished) throw std::runtime_error("the conversion did not end");
  if (e2e::find_window(app.id(), "#32770") != nullptr) {
    throw std::runtime_error("the program showed a box");
  }
  if (app.close() != std::optional<DWORD>(0)) throw std::runtime_error("the program failed");
  if (!measured) throw std::runtime_error("no memory counters");
  return counters.PeakWorkingSetSize;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: working_set_driver FOLDER MEGABYTES...\n";
    return 2;
  }
  try {
    const std::string folder = e2e::windows_path(argv[1]);
    std::filesystem::create_directories(folder);
    const std::string tally = folder + "\\tally.txt";
    SetEnvironmentVariableA("A5_STANDIN_TALLY", tally.c_str());
    for (int i = 2; i < argc; ++i) {
      const std::uint64_t megabytes = std::stoull(argv[i]);
      const std::string export_path = folder + "\\export.txt";
      const e2e::MadeExport made = e2e::make_export(export_path, megabytes << 20, 20260315);
      std::filesystem::remove(tally);
      const SIZE_T peak = convert_and_measure(export_path);
      const std::string counted = e2e::read_file(tally);
      std::filesystem::remove(export_path);
      std::filesystem::remove(folder + "\\svcnvt.cvt");
      if (counted.find("appointments=" + std::to_string(made.appointments) + " ") != 0) {
        throw std::runtime_error("not every appointment was posted: " + counted);
      }
      std::cout << megabytes << " " << peak << " " << made.appointments << std::endl;
    }
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "working_set_driver: " << error.what() << "\n";
    return 1;
  }
}
