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
constexpr std::size_t kFirstEntry = alignof(HandleTableEntry) > sizeof(ULONG)
                                        ? alignof(HandleTableEntry)
                                        : sizeof(ULONG);
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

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
      table.resize(table.size() * 2);
      continue;
    }
    if (status != 0) return 0;
    break;
  }
  ULONG entries = 0;
  std::memcpy(&entries, table.data(), sizeof entries);
  const std::size_t room = (table.size() - kFirstEntry) / sizeof(HandleTableEntry);
  DWORD count = 0;
  for (std::size_t i = 0; i < entries && i < room; ++i) {
    HandleTableEntry entry;
    std::memcpy(&entry, table.data() + kFirstEntry + i * sizeof entry, sizeof entry);
    if (entry.process_id == process_id) ++count;
  }
  return count;
}

BOOL CALLBACK count_window(HWND window, LPARAM tally) {
  auto& [process_id, count] = *reinterpret_cast<std::pair<DWORD, DWORD>*>(tally);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == process_id) ++count;
  return TRUE;
}

BOOL CALLBACK count_top_level_window(HWND window, LPARAM tally) {
  count_window(window, tally);
  EnumChildWindows(window, &count_window, tally);
  return TRUE;
}

DWORD windows_of(DWORD process_id) {
  std::pair<DWORD, DWORD> tally{process_id, 0};
  EnumWindows(&count_top_level_window, reinterpret_cast<LPARAM>(&tally));
  return tally.second;
}

}  // namespace

ProcessCounters::ProcessCounters(DWORD process_id)
    : process_(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id)),
      process_id_(process_id) {
  if (!process_) throw std::runtime_error("cannot open the converter's process for its counters");
}

ResourceSample ProcessCounters::sample(int after_runs) const {
  ResourceSample sample;
  sample.after_runs = after_runs;
  if (!GetProcessHandleCount(process_.get(), &sample.handles) || sample.handles == 0) {
    sample.handles = handles_in_system_table(process_id_);
  }
  sample.gdi_objects = GetGuiResources(process_.get(), GR_GDIOBJECTS);
  sample.user_objects = GetGuiResources(process_.get(), GR_USEROBJECTS);
  if (sample.user_objects == 0) sample.user_objects = windows_of(process_id_);
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(process_.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                           sizeof memory)) {
    sample.private_bytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
  }
  return sample;
}

std::vector<std::string> growth_beyond(const std::vector<ResourceSample>& samples,
                                       const ResourceSample& baseline, const Tolerance& tolerance) {
  std::vector<std::string> found;
  const auto check = [&](const ResourceSample& sample, const char* what, std::uint64_t value,
                         std::uint64_t base, std::uint64_t allowed) {
    if (value > base + allowed) {
      found.push_back(std::string(what) + " after run " + std::to_string(sample.after_runs) + ": " +
                      std::to_string(value) + ", baseline " + std::to_string(base) + " (run " +
                      std::to_string(baseline.after_runs) + "), allowed +" +
                      std::to_string(allowed));
    }
  };
  for (const ResourceSample& sample : samples) {
    if (sample.after_runs <= baseline.after_runs) continue;
    check(sample, "handles", sample.handles, baseline.handles, tolerance.handles);
    check(sample, "GDI objects", sample.gdi_objects, baseline.gdi_objects, tolerance.gdi_objects);
    check(sample, "USER objects", sample.user_objects, baseline.user_objects,
          tolerance.user_objects);
    check(sample, "private bytes", sample.private_bytes, baseline.private_bytes,
          tolerance.private_bytes);
  }
  return found;
}

}  // namespace soak
