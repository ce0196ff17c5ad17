#pragma once

#include <string_view>

#include "dispatch_ref.h"

namespace groupware {

// A new automation object of the class registered under `prog_id` (in-process or local
// server). Raises conversion::EOleSysError with the failed HRESULT; its message names the other
// build when only that build could load the registered server.
DispatchRef create_object(std::string_view prog_id);

}  // namespace groupware
