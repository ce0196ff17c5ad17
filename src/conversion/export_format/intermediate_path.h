#pragma once

#include <string>
#include <string_view>

#include "file_names.h"

namespace conversion {

inline constexpr std::string_view kIntermediateFileName = "svcnvt.cvt";

// The intermediate file next to an export file: its folder followed by "\svcnvt.cvt".
std::string intermediate_path(std::string_view export_name, const PathSyntax& syntax);

}  // namespace conversion
