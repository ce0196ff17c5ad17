// The picture of the window in the user guide (docs/window.png is this test's picture,
// made smaller): the window as a user sees it with an export chosen, ready to convert.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app_process.h"
#include "e2e_paths.h"
#include "screenshot.h"
#include "window_probe.h"

namespace e2e {
namespace {

TEST(GuideScreenshot, WindowWithAnExportChosen) {
  const std::string folder = fresh_work_folder("GuideScreenshot");
  AppProcess app(folder + "\\journal.txt");
  const std::string chosen = R"(C:\Users\Anna\Documents\appointments.txt)";
  set_text(app.window().Edit1, chosen);
  barrier(app.window().Edit1);
  ASSERT_EQ(text_of(app.window().Edit1), chosen);

  // The client area: without a window manager the screen shows no frame around it.
  RECT client{};
  GetClientRect(app.window().form, &client);
  MapWindowPoints(app.window().form, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  const Image image = capture_screen(client);
  // A drawn window, not an empty screen: the background, the controls and their texts.
  std::set<std::uint32_t> colours(image.pixels.begin(), image.pixels.end());
  EXPECT_GE(colours.size(), 4u);
  const auto path = std::filesystem::path(screenshot_path()).parent_path() / "guide-window.png";
  write_png(image, path.string());
  EXPECT_TRUE(file_exists(path.string()));
}

}  // namespace
}  // namespace e2e
