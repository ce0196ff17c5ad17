#pragma once

#include <string>

#include "fieldtyp.h"
#include "file_system.h"
#include "groupware.h"
#include "run_host.h"

namespace conversion {

// The Convert command and the module state it keeps between runs (the export and
// intermediate files, the appointment record, ProgramDir; the groupware keeps the
// session references). One per program, living as long as the window.
class ConversionRun {
 public:
  ConversionRun(RunHost& host, Groupware& groupware, FileSystem& files);
  ~ConversionRun();
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  // One conversion, from the click to the last appointment. Automation failures other than
  // the login's leave it (after the window's idle look is restored) for the default error box.
  // A click that arrives while a run is active is ignored.
  void Button1Click();

  // The folder of the program's own file once a run got past the login; else empty.
  const std::string& ProgramDir() const;
  const fieldtyp& record() const;

  // Releases the module state at program end: ProgramDir, then the session references
  // (CalendarObj, AccountObj, SessionObj), then the record.
  void release() noexcept;
};

}  // namespace conversion
