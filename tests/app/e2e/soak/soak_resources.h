#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace soak {

// One counter's reading: its value, or that the platform does not give it, or that it could
// not be read (or read 0, which no running program with a window holds).
struct Reading {
  enum class State { read, not_measured, unreadable };
  State state = State::unreadable;
  std::uint64_t value = 0;
};
std::string describe(const Reading& reading);

// What a process holds at one moment. Wine 8 answers neither GetProcessHandleCount (0) nor
// GetGuiResources (0) nor PrivateUsage (0); there the handles are counted in the system's
// handle table, the USER objects are stood in for by the process's windows, the GDI objects
// are not measured, and the private bytes are the commit figure (PagefileUsage, which Wine
// fills from the memory the process has written to).
struct ResourceSample {
  int after_runs = 0;
  int faulted_runs = 0;  // up to this sample
  Reading handles;
  Reading gdi_objects;
  Reading user_objects;
  Reading private_bytes;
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
  bool under_wine_;
};

// How far a sample may rise above the baseline and still count as flat.
struct Tolerance {
  std::uint64_t handles = 0;
  std::uint64_t gdi_objects = 0;
  std::uint64_t user_objects = 0;
  std::uint64_t private_bytes = 0;
  std::uint64_t private_bytes_per_faulted_run = 0;  // more, for each faulted run after the baseline
};

// Each counter of a sample that should have been read and was not, described.
std::vector<std::string> unreadable_counters(const ResourceSample& sample);
// Each counter of a sample after the baseline that rises above it by more than the
// tolerance, described. Counters not read in the sample or the baseline are left out.
std::vector<std::string> growth_beyond(const std::vector<ResourceSample>& samples,
                                       const ResourceSample& baseline, const Tolerance& tolerance);

}  // namespace soak
