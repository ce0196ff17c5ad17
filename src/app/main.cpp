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
        conversion::ledger_path(*files, environment(conversion::kLedgerVariable));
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
