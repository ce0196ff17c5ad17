#pragma once

#include <cstdint>
#include <string>

#include "run_host.h"

namespace conversion {

// The questions and summaries that both programs show of the ledger.

// "YYYY-MM-DD HH:MM UTC" for seconds since 1970.
std::string utc_text(std::uint64_t seconds);

// The window's question when some of the export's appointments were converted before.
std::string some_converted_question(const ConvertedBefore& before);
// The window's question when all of them were.
std::string all_converted_question(const ConvertedBefore& before);
// What a run that posted tells at its end: how many were created, and how many were there.
std::string conversion_done_text(const RunSummary& summary);
// The window's box after a run that created nothing and found nothing converted before.
std::string nothing_created_text();
// Every appointment was converted before, and none is created again.
std::string nothing_to_convert_text(const ConvertedBefore& before);

// The window's question when the ledger cannot be written.
std::string convert_without_ledger_question(const std::string& why);
// A write to the ledger failed after an appointment was created.
// The run stopped before a posting, as the ledger had no room for its entry: every
// appointment created is recorded.
std::string ledger_full_text(const std::string& path, const std::string& why,
                             std::uint64_t created);
std::string ledger_lost_text(const std::string& path, const std::string& why,
                             std::uint64_t created);

}  // namespace conversion
