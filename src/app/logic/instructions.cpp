/*
 * Builds the instructions as one string from a fixed list of lines, one of them carrying the given
 * address.
 */
#include "instructions.h"

#include <array>

namespace app {

std::string instructions_text(std::string_view support_email) {
  // Kept in a named string because lines holds only views; a temporary would be gone before the
  // loop reads it.
  const std::string email_line = "For questions or suggestions email " + std::string(support_email);
  const std::array<std::string_view, 10> lines{
      "1) Export appointments from Agendra to a Text (ascii delimited) file.",
      "   (use default settings and field mappings)",
      "2) Run Solvane as target user.",
      "3) Select Agendra export file from step 1.",
      "4) Click Convert.",
      "",
      email_line,
      "This program is supported on an as available basis and is",
      "offered free of charge to users migrating to Solvane.",
      "The source code of this program is available on request.",
  };
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Put before each line but the first, so the text has no trailing line break.
    if (i != 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace app
