#pragma once

#include <cstddef>

#include "run_files.h"
#include "utf8_check.h"

namespace conversion {

// The pre-pass copy: reads the export file block after block to its end and writes each
// block folded into the intermediate file, with one quote state for the whole file (a
// quoted text may span any block boundary). Its memory stays the same for any file size.
// `check`, if given, sees every byte of the export as it was read, and its end.
inline constexpr std::size_t kFoldCopyBlockSize = 256 * 1024;
void copy_folded(ExportFile& in, IntermediateOutFile& out,
                 std::size_t block_size = kFoldCopyBlockSize, Utf8Check* check = nullptr);

}  // namespace conversion
