#include "taskbar_progress.h"

#include <shobjidl.h>

namespace app {

TaskbarProgress::~TaskbarProgress() {
  if (list_ != nullptr) list_->Release();
}

// Made when first needed: the task bar's object is not worth its start-up cost to a window
// that never converts.
bool TaskbarProgress::ready() {
  if (!tried_) {
    tried_ = true;
    void* list = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskbarList3, &list))) {
      list_ = static_cast<ITaskbarList3*>(list);
      if (FAILED(list_->HrInit())) {
        list_->Release();
        list_ = nullptr;
      }
    }
  }
  return list_ != nullptr;
}

void TaskbarProgress::show(HWND window, std::uint64_t done, std::uint64_t total) {
  if (!ready()) return;
  list_->SetProgressState(window, TBPF_NORMAL);
  list_->SetProgressValue(window, done, total);
}

void TaskbarProgress::clear(HWND window) {
  if (list_ != nullptr) list_->SetProgressState(window, TBPF_NOPROGRESS);
}

}  // namespace app
