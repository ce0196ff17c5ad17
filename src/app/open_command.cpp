// The Open command: choose the export file with the system's file-open dialog.
#include "main_window.h"

#include <commdlg.h>

#include <array>

void TForm1::BitBtn1Click(HWND) {
  std::array<char, MAX_PATH> name{};  // 260 characters, the terminating zero included
  last_open_name_.copy(name.data(), name.size() - 1);

  const std::string& start_folder = run_.ProgramDir();
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = handle_;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrInitialDir = start_folder.empty() ? nullptr : start_folder.c_str();
  dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
  // Cancel, a failure and a name too long for the buffer all leave the field as it is.
  if (!GetOpenFileNameA(&dialog)) return;

  last_open_name_ = name.data();
  SetWindowTextA(controls_.Edit1, last_open_name_.c_str());
}
