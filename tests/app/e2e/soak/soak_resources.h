#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace soak {

// What a process holds at one moment. Wine 8 answers neither GetProcessHandleCount (0) nor
// GetGuiResources (0) nor PrivateUsage (0); there the handles are counted in the system's
// handle table, the USER objects are stood in for by the process's windows, the GDI objects
// stay 0, and the private bytes are the commit figure (PagefileUsage, which Wine fills from
// the memory the process has written to).
struct ResourceSample {
  int after_runs = 0;
  DWORD handles = 0;
  DWORD gdi_objects = 0;
  DWORD user_objects = 0;
  std::uint64_t private_bytes = 0;
};

// Another process, opened for its counters.
class ProcessCounters {
 public:
  explicit ProcessCounters(DWORD process_id);
  ResourceSample sample(int after_runs) const;

 private:
  struct Closer {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
  };
  std::unique_ptr<void, Closer> process_;
  DWORD process_id_;
};

// How far a sample may rise above the baseline and still count as flat.
struct Tolerance {
  DWORD handles = 0;
  DWORD gdi_objects = 0;
  DWORD user_objects = 0;
  std::uint64_t private_bytes = 0;
};

// Each sample after the baseline that rises above it by more than the tolerance, described.
std::vector<std::string> growth_beyond(const std::vector<ResourceSample>& samples,
                                       const ResourceSample& baseline, const Tolerance& tolerance);

}  // namespace soak
