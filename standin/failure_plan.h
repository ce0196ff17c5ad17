#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// How one member is told to fail.
struct Failure {
  enum class Kind {
    unknown_name,  // the lookup answers DISP_E_UNKNOWNNAME
    lookup_error,  // the lookup answers `code`
    exception,     // DISP_E_EXCEPTION, description `text`, scode E_FAIL
    s_false,       // S_FALSE, nothing done
    hresult,       // `code`, nothing done
    i4_result,     // S_OK with VT_I4 42 as the result, nothing done
    empty_result,  // S_OK with VT_EMPTY as the result, nothing done
    null_result,   // S_OK with VT_DISPATCH null as the result, nothing done
    strict_date,   // a put raises an exception unless the text is an M/D/Y H:M date
    exit_process,  // the server's process ends at the call (the client's, in process)
    delay,         // the call waits `milliseconds`, then is answered as usual
  };
  Kind kind = Kind::exception;
  std::wstring text;
  HRESULT code = S_OK;
  int only_call = 0;  // 1-based call of the member; 0: every call
  unsigned milliseconds = 0;  // delay
};

// The failures asked for (settings.h): "Member=kind[:arg][@N];...", members matched
// without regard to case. Kinds: unknown, lookup:HRESULT, exception[:TEXT], sfalse,
// hresult:HRESULT, i4, empty, null, strictdate, exit, delay:MS. HRESULTs in hex (0x8ABCDEF0) or decimal.
class FailurePlan {
 public:
  // Rules that cannot be read are left out and listed in errors().
  static FailurePlan parse(std::string_view rules_text);

  // The failure for the `call`th call (1-based) of `member`, if any.
  std::optional<Failure> find(std::wstring_view member, int call) const;
  const std::vector<std::string>& errors() const noexcept { return errors_; }

 private:
  std::vector<std::pair<std::wstring, Failure>> rules_;
  std::vector<std::string> errors_;
};

// Counts the calls (lookups) of each member, without regard to case.
class CallCounter {
 public:
  int next(std::wstring_view member);

 private:
  std::map<std::wstring, int> counts_;
};

std::wstring lower_ascii(std::wstring_view text);
// Each byte of a rule's text as the UTF-16 unit of the same value, taken unsigned.
std::wstring widen(std::string_view text);

}  // namespace standin
