#pragma once

#include <windows.h>

#include <cstdint>

struct ITaskbarList3;

namespace app {

// The progress shown on a window's task-bar button. Where the system offers none (an old
// shell, a missing task bar) it shows nothing and says nothing.
class TaskbarProgress {
 public:
  TaskbarProgress() = default;
  ~TaskbarProgress();
  TaskbarProgress(const TaskbarProgress&) = delete;
  TaskbarProgress& operator=(const TaskbarProgress&) = delete;

  void show(HWND window, std::uint64_t done, std::uint64_t total);
  void clear(HWND window);

 private:
  bool ready();

  ITaskbarList3* list_ = nullptr;
  bool tried_ = false;
};

}  // namespace app
