/*
 * Predicts from an export's records the member calls of one run, grouped by member, so the n-th
 * entry under a name is that member's n-th call.
 */
#include "soak_calls.h"

#include <windows.h>

namespace soak {

std::wstring from_system_code_page(std::string_view bytes) {
  std::wstring wide;
  // A zero length makes MultiByteToWideChar fail, so empty text returns early.
  if (bytes.empty()) return wide;
  const int length = static_cast<int>(bytes.size());
  // This first call only measures; with an explicit length no terminator is counted.
  wide.resize(
      static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0)));
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

RunCalls run_calls(const std::vector<conversion::fieldtyp>& records) {
  RunCalls calls;
  calls["RootAccount"].push_back({});
  calls["Calendar"].push_back({});
  for (std::size_t i = 0; i < records.size(); ++i) {
    const conversion::fieldtyp& record = records[i];
    const int appointment = static_cast<int>(i);
    calls["Messages"].push_back({appointment, {}});
    calls["Add"].push_back({appointment, {}});
    calls["subject"].push_back({appointment, from_system_code_page(record.subject)});
    calls["StartDate"].push_back({appointment, from_system_code_page(record.startdate)});
    calls["EndDate"].push_back({appointment, from_system_code_page(record.enddate)});
    // An empty body makes no put, so BodyText can have fewer entries than subject.
    if (!record.bodytext.empty()) {
      calls["BodyText"].push_back({appointment, from_system_code_page(record.bodytext)});
    }
    if (record.personal) calls["Personal"].push_back({appointment, {}});
    calls["OnCalendar"].push_back({appointment, {}});
  }
  return calls;
}

}  // namespace soak
