// The converter's calls to the in-process stand-in alone, without its window or any box:
// a session, the login, the calendar and one posting, over and over in one process, with the
// stand-in's failure rules given (A5_STANDIN_FAIL) failing each posting, or none. The error
// each posting raises is caught and dropped. What the failed calls cost a process, apart from
// the window and its boxes. Prints the process's commit figure (PagefileUsage) every tenth of
// the postings, and the rise per posting after the first tenth.
//
//   fault_loop_driver POSTINGS [RULES]      e.g. 2000 "Add=exception:The calendar is full"
#include <windows.h>

#include <objbase.h>
#include <psapi.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "ole_error.h"
#include "solvane_groupware.h"

namespace {

std::uint64_t commit_bytes() {
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                       sizeof memory);
  return memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
}

struct Apartment {
  Apartment() { CoInitialize(nullptr); }
  ~Apartment() { CoUninitialize(); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: fault_loop_driver POSTINGS [RULES]\n";
    return 2;
  }
  const int postings = std::stoi(argv[1]);
  const int every = postings / 10 > 0 ? postings / 10 : 1;
  SetEnvironmentVariableA("A5_STANDIN_FAIL", argc > 2 ? argv[2] : nullptr);
  const Apartment apartment;
  int failed = 0;
  std::uint64_t baseline = 0;
  std::cout << "rules \"" << (argc > 2 ? argv[2] : "") << "\"; after posting 0: " << commit_bytes()
            << " bytes" << std::endl;
  {
    groupware::SolvaneGroupware groupware;
    for (int posting = 1; posting <= postings; ++posting) {
      conversion::fieldtyp record;
      record.subject = "Budget review";
      record.startdate = "06/04/2001 14:00";
      record.enddate = "06/04/2001 15:30";
      record.bodytext = "Room 4";
      try {
        groupware.CreateSession();
        groupware.Login();
        groupware.OpenCalendar();
        groupware.PostToSV(record);
      } catch (const conversion::EOleError&) {
        ++failed;
      }
      if (posting % every != 0) continue;
      const std::uint64_t bytes = commit_bytes();
      if (posting == every) baseline = bytes;
      std::cout << "after posting " << posting << ": " << bytes << " bytes" << std::endl;
    }
  }
  const std::uint64_t last = commit_bytes();
  std::cout << "postings " << postings << ", failed " << failed << ": "
            << static_cast<double>(last - baseline) / (postings - every)
            << " bytes a posting after posting " << every << std::endl;
  return 0;
}
