// Opens the converter for the demo with an export file already in its file field.
//   demo_driver EXPORT JOURNAL            the user converts and closes the window
//   demo_driver EXPORT JOURNAL SCREENSHOT  converts at once, saves a screenshot, closes
// The paths may be Unix paths. Exit code 0 when the program ran and ended as it should.
#include <windows.h>

#include <iostream>
#include <string>

#include "app_process.h"
#include "e2e_paths.h"
#include "screenshot.h"
#include "window_probe.h"

namespace {

// Reports and dismisses any box the program shows but its end box, which the process watcher
// answers; true when there was one.
bool report_boxes(const e2e::AppProcess& app) {
  const HWND box = e2e::find_window(app.id(), "#32770");
  if (box == nullptr) return false;
  const auto texts = e2e::texts_of_box(box);
  if (!texts || e2e::run_box_kind(texts->caption, texts->text) == e2e::RunBoxKind::information) {
    return false;
  }
  std::cerr << "The converter says: " << texts->caption << ": " << texts->text << "\n";
  e2e::press_ok(box);
  return true;
}

int convert_headless(e2e::AppProcess& app, const std::string& screenshot) {
  bool failed = false;
  {
    e2e::Press convert(app.window().Button1);
    while (!convert.done()) {
      failed |= report_boxes(app);
      Sleep(100);
    }
    failed |= !convert.finished();
  }
  for (const std::string& text : app.end_texts()) std::cout << "The converter says: " << text << "\n";
  RECT outer{};
  GetWindowRect(app.window().form, &outer);
  e2e::write_png(e2e::capture_screen(outer), e2e::windows_path(screenshot));
  const auto code = app.close();
  return failed || code != std::optional<DWORD>(0) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: demo_driver EXPORT JOURNAL [SCREENSHOT]\n";
    return 2;
  }
  try {
    e2e::AppProcess app(e2e::windows_path(argv[2]));
    // Each demo starts with a ledger of its own: nothing of it was converted before.
    DeleteFileA(app.ledger_path().c_str());
    e2e::set_text(app.window().Edit1, e2e::windows_path(argv[1]));
    if (argc == 4) return convert_headless(app, argv[3]);
    app.wait_for_exit(INFINITE);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "demo_driver: " << error.what() << "\n";
    return 1;
  }
}
