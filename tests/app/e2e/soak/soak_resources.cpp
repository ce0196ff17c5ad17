/*
 * Measures what another process holds and compares the samples of a soak run with a baseline.
 * ProcessCounters::sample asks the system for each counter and, where the answer is 0, falls back
 * on the handle table, a count of windows or the commit figure. A value that is still 0 becomes an
 * unreadable Reading, not a low one. unreadable_counters and growth_beyond then walk the same
 * table of counters: the first reports gaps, the second reports rises, and a gap is never taken
 * for a flat counter.
 */
#include "soak_resources.h"

#include <psapi.h>

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace soak {
namespace {

// The system handle table as NtQuerySystemInformation gives it (class 16): a count, then
// one entry per handle, aligned as the entries are.
struct HandleTableEntry {
  ULONG process_id;
  UCHAR object_type;
  UCHAR flags;
  USHORT handle;
  void* object;
  ACCESS_MASK access;
};
// The entries start at the first offset that suits their alignment: 8 in a 64-bit build, where the
// pointer needs it, and 4 in a 32-bit one.
constexpr std::size_t kFirstEntry = alignof(HandleTableEntry) > sizeof(ULONG)
                                        ? alignof(HandleTableEntry)
                                        : sizeof(ULONG);
constexpr ULONG kSystemHandleInformation = 16;
// Cast to LONG because the status comes back signed; this code is negative there.
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

// Returns 0 on failure as well as for no handles; read_if_some makes both unreadable.
DWORD handles_in_system_table(DWORD process_id) {
  const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return 0;
  std::vector<char> table(256 * 1024);
  for (;;) {
    ULONG needed = 0;
    const LONG status =
        query(kSystemHandleInformation, table.data(), static_cast<ULONG>(table.size()), &needed);
    if (status == kInfoLengthMismatch) {
      // The system's table has no fixed size and can grow between two calls, so the buffer doubles
      // until the call fits: 256 KiB, 512 KiB, 1 MiB and so on.
      table.resize(table.size() * 2);
      continue;
    }
    if (status != 0) return 0;
    break;
  }
  ULONG entries = 0;
  std::memcpy(&entries, table.data(), sizeof entries);
  // Bounds the loop by the buffer, whatever count the table states. With 24-byte entries starting
  // at 8, the first buffer has room for (262144 - 8) / 24 = 10922 of them.
  const std::size_t room = (table.size() - kFirstEntry) / sizeof(HandleTableEntry);
  DWORD count = 0;
  for (std::size_t i = 0; i < entries && i < room; ++i) {
    HandleTableEntry entry;
    // Copied out, since the char buffer holds no HandleTableEntry objects to point at.
    std::memcpy(&entry, table.data() + kFirstEntry + i * sizeof entry, sizeof entry);
    if (entry.process_id == process_id) ++count;
  }
  return count;
}

// The tally holds the process id to look for and the count so far. Returning TRUE keeps the
// enumeration going.
BOOL CALLBACK count_window(HWND window, LPARAM tally) {
  auto& [process_id, count] = *reinterpret_cast<std::pair<DWORD, DWORD>*>(tally);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == process_id) ++count;
  return TRUE;
}

BOOL CALLBACK count_top_level_window(HWND window, LPARAM tally) {
  count_window(window, tally);
  // EnumWindows gives top-level windows only. EnumChildWindows goes down to grandchildren by
  // itself, so its callback is the plain count_window; recursing there would count windows twice.
  EnumChildWindows(window, &count_window, tally);
  return TRUE;
}

DWORD windows_of(DWORD process_id) {
  std::pair<DWORD, DWORD> tally{process_id, 0};
  EnumWindows(&count_top_level_window, reinterpret_cast<LPARAM>(&tally));
  return tally.second;
}

// Wine's ntdll has this export; Windows' has not.
bool running_under_wine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

Reading read_if_some(std::uint64_t value) {
  return value != 0 ? Reading{Reading::State::read, value} : Reading{};
}

// The counters by name, for the checks that go through all of them.
struct CounterField {
  const char* name;
  Reading ResourceSample::*reading;
  std::uint64_t Tolerance::*allowed;
};
// Both checks below see only the counters listed here, so a new field of ResourceSample needs a
// row with its matching tolerance.
constexpr CounterField kCounters[] = {
    {"handles", &ResourceSample::handles, &Tolerance::handles},
    {"GDI objects", &ResourceSample::gdi_objects, &Tolerance::gdi_objects},
    {"USER objects", &ResourceSample::user_objects, &Tolerance::user_objects},
    {"private bytes", &ResourceSample::private_bytes, &Tolerance::private_bytes},
};

}  // namespace

std::string describe(const Reading& reading) {
  switch (reading.state) {
    case Reading::State::read:
      return std::to_string(reading.value);
    case Reading::State::not_measured:
      return "not measured";
    case Reading::State::unreadable:
      break;
  }
  return "unreadable";
}

// The handle is kept for the object's life. While it is open Windows does not give the id to
// another process, which the fallbacks that search by id depend on.
ProcessCounters::ProcessCounters(DWORD process_id)
    : process_(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id)),
      process_id_(process_id),
      under_wine_(running_under_wine()) {
  if (!process_) throw std::runtime_error("cannot open the converter's process for its counters");
}

// faulted_runs stays 0 here; growth_beyond reads it, so the holder of the sample has to set it for
// the extra allowance to count.
ResourceSample ProcessCounters::sample(int after_runs) const {
  ResourceSample sample;
  sample.after_runs = after_runs;
  DWORD handles = 0;
  if (!GetProcessHandleCount(process_.get(), &handles) || handles == 0) {
    handles = handles_in_system_table(process_id_);
  }
  sample.handles = read_if_some(handles);
  // Wine gives no GDI count; Windows gives one, and a program with a window holds some.
  sample.gdi_objects = under_wine_ ? Reading{Reading::State::not_measured, 0}
                                   : read_if_some(GetGuiResources(process_.get(), GR_GDIOBJECTS));
  DWORD user_objects = GetGuiResources(process_.get(), GR_USEROBJECTS);
  if (user_objects == 0) user_objects = windows_of(process_id_);
  sample.user_objects = read_if_some(user_objects);
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  // If the call fails, private_bytes keeps its initial state, unreadable.
  if (GetProcessMemoryInfo(process_.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                           sizeof memory)) {
    sample.private_bytes =
        read_if_some(memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage);
  }
  return sample;
}

std::vector<std::string> unreadable_counters(const ResourceSample& sample) {
  std::vector<std::string> found;
  for (const CounterField& counter : kCounters) {
    if ((sample.*counter.reading).state == Reading::State::unreadable) {
      found.push_back(std::string(counter.name) + " after run " +
                      std::to_string(sample.after_runs) + " could not be read, or read 0");
    }
  }
  return found;
}

std::vector<std::string> growth_beyond(const std::vector<ResourceSample>& samples,
                                       const ResourceSample& baseline, const Tolerance& tolerance) {
  std::vector<std::string> found;
  for (const ResourceSample& sample : samples) {
    // The baseline may itself be among the samples; it and earlier ones are passed over.
    if (sample.after_runs <= baseline.after_runs) continue;
    for (const CounterField& counter : kCounters) {
      const Reading& value = sample.*counter.reading;
      const Reading& base = baseline.*counter.reading;
      std::uint64_t allowed = tolerance.*counter.allowed;
      // Only private bytes get the extra allowance. With 1000 bytes per faulted run, 2 such runs
      // at the baseline and 5 at the sample, it is 3 * 1000 = 3000. The sample's count must not be
      // below the baseline's, or the cast would make a huge allowance.
      if (counter.reading == &ResourceSample::private_bytes) {
        allowed += tolerance.private_bytes_per_faulted_run *
                   static_cast<std::uint64_t>(sample.faulted_runs - baseline.faulted_runs);
      }
      if (value.state != Reading::State::read || base.state != Reading::State::read) continue;
      // The limit itself still passes: with a baseline of 200 and 10 allowed, 210 is flat and 211
      // is reported. A fall is never reported.
      if (value.value <= base.value + allowed) continue;
      found.push_back(
          std::string(counter.name) + " after run " + std::to_string(sample.after_runs) + ": " +
          std::to_string(value.value) + ", baseline " + std::to_string(base.value) + " (run " +
          std::to_string(baseline.after_runs) + "), allowed +" + std::to_string(allowed));
    }
  }
  return found;
}

}  // namespace soak
