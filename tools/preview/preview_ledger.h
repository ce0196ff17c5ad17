#pragma once

#include <string>

#include "export_preview.h"
#include "file_system.h"
#include "fingerprint.h"
#include "ledger_contents.h"

namespace preview {

// The ledger whose appointments the preview marks.
struct LedgerChoice {
  std::string path;    // empty: none, nothing is marked
  bool named = false;  // by --ledger or the environment variable, not the user's default
};

// None when `off` (--no-ledger); else the one named by --ledger (`option`), else by the
// environment variable (`variable`), else the user's default, as a conversion takes it.
// Empty names count as not given.
LedgerChoice choose_ledger(conversion::FileSystem& files, bool off, const std::string& option,
                           const std::string& variable);

struct LedgerReading {
  enum class Kind {
    loaded,      // its appointments are in the contents; `warning` may be set
    missing,     // there is no such file: nothing was converted with it
    damaged,     // not a ledger, or spoilt before its last entry: the contents are empty
    unreadable,  // the system would not open or read it: the contents are empty
  };
  Kind kind = Kind::unreadable;
  std::string message;  // damaged, unreadable: what is wrong, a sentence for the user
  std::string warning;  // loaded: torn last entries that were left out, said once
};

// Reads the ledger at `path` for reading only, letting a conversion that holds it go on
// writing it: it is never locked, written or made.
LedgerReading read_ledger(conversion::FileSystem& files, const std::string& path,
                          conversion::LedgerContents& contents);

// Marks each record by whether the ledger holds it and hands it on. Each recorded
// appointment is taken once: an export that holds one appointment twice, recorded once, has
// one of them marked.
class LedgerMarking : public PreviewSink {
 public:
  LedgerMarking(conversion::LedgerContents& contents, PreviewSink& next)
      : contents_(contents), next_(next) {}

  void record(const PreviewRecord& record) override;
  void warning(const PreviewWarning& warning) override { next_.warning(warning); }

 private:
  conversion::LedgerContents& contents_;
  PreviewSink& next_;
  conversion::FingerprintMaker fingerprints_;
  PreviewRecord marked_;  // reused, so that its texts keep their storage from record to record
};

}  // namespace preview
