// The system's message box alone, shown and answered over and over in one process, as the
// converter shows its default error box (owned by a window of the process, stop icon, one
// OK button): what the box itself costs a process under this platform, apart from the
// converter and the stand-in. Prints the process's commit figure (PagefileUsage) every tenth
// of the boxes, and the rise per box after the first tenth.
//
//   box_loop_driver [BOXES]      (default 1,000)
#include <windows.h>

#include <psapi.h>

#include <cstdint>
#include <iostream>
#include <string>

namespace {

std::uint64_t commit_bytes() {
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                       sizeof memory);
  return memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
}

// Answers the box of this thread that is up, as a user pressing OK would.
void CALLBACK answer_box(HWND, UINT, UINT_PTR, DWORD) {
  const HWND box = FindWindowA("#32770", "Box loop");
  if (box != nullptr) PostMessageA(box, WM_COMMAND, IDOK, 0);
}

struct Window {
  HWND handle;
  ~Window() { DestroyWindow(handle); }
};

}  // namespace

int main(int argc, char** argv) {
  const int boxes = argc > 1 ? std::stoi(argv[1]) : 1000;
  const int every = boxes / 10 > 0 ? boxes / 10 : 1;
  const Window owner{CreateWindowExA(0, "STATIC", "Box loop owner", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                     100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr)};
  ShowWindow(owner.handle, SW_SHOW);
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, &answer_box);
  std::uint64_t baseline = 0;
  std::cout << "after box 0: " << commit_bytes() << " bytes" << std::endl;
  for (int box = 1; box <= boxes; ++box) {
    MessageBoxA(owner.handle, "An error the server reported.", "Box loop", MB_ICONSTOP | MB_OK);
    if (box % every != 0) continue;
    const std::uint64_t bytes = commit_bytes();
    if (box == every) baseline = bytes;
    std::cout << "after box " << box << ": " << bytes << " bytes" << std::endl;
  }
  KillTimer(nullptr, timer);
  const std::uint64_t last = commit_bytes();
  std::cout << "boxes " << boxes << ": " << static_cast<double>(last - baseline) / (boxes - every)
            << " bytes a box after box " << every << std::endl;
  return 0;
}
