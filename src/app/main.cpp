// Start-up and end of the converter: COM for the window's thread, the application and its
// main window, the message loop, then the window, the conversion state and COM, in that order.
#include <windows.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "application.h"
#include "com_apartment.h"
#include "file_system.h"
#include "ledger_place.h"
#include "phase_log.h"
#include "main_window.h"
#include "solvane_groupware.h"

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A relative name made full once, at start-up: the Open dialog moves the current folder to the
// chosen file's, and the ledger must not move with it. A name that cannot be made full is kept.
std::string full_path(const std::string& name) {
  if (name.empty()) return name;
  const DWORD size = GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return name;
  std::string full(size, '\0');
  const DWORD length = GetFullPathNameA(name.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return name;
  full.resize(length);
  return full;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
  groupware::ComApartment com;
  app::Application application(instance);
  application.set_title("Agendra 5 Converter");
  try {
    groupware::SolvaneGroupware groupware;
    const auto files = conversion::make_native_file_system();
    conversion::RunSettings settings;
    settings.keep_ledger = true;
    settings.ledger_path =
        conversion::ledger_path(*files, full_path(environment(conversion::kLedgerVariable)));
    TForm1 form(application, instance, groupware, *files, std::move(settings));
    form.set_phase_log(environment(conversion::kPhaseLogVariable));
    form.Create();
    form.Show(show_command);
    application.run();
    form.Destroy();
    // The automation references go while COM is still initialised.
    form.ReleaseConversion();
  } catch (const std::exception& error) {
    application.show_exception(error);  // the window could not be made
  }
  return 0;
}
