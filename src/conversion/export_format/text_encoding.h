#pragma once

namespace conversion {

// How the texts of an export are encoded: the ANSI code page (what the organiser writes), or
// UTF-8 (a file that an editor saved again as such).
enum class TextEncoding { ansi, utf8 };

}  // namespace conversion
