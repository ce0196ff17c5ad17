#pragma once

#include "progress_store.h"

namespace cli {

// The progress file on Windows: a new one is written beside its name and renamed to it;
// entries are written in place, at their offsets.
class Win32ProgressStore : public ProgressStore {
 public:
  Stamp stamp(const std::string& path) override;
  Contents read(const std::string& path) override;
  Opened create(const std::string& path, std::string_view bytes) override;
  Opened open(const std::string& path) override;
};

}  // namespace cli
