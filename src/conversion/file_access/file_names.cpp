#include "file_names.h"

namespace conversion {

// Windows names end a folder at a backslash or a drive colon. The POSIX side mirrors the
// same rule with '/' and has no drive colon, so "/tmp/x/e.txt" -> "/tmp/x/svcnvt.cvt",
// "/e.txt" -> "//svcnvt.cvt" and "e.txt" -> "/svcnvt.cvt", just as on Windows.
char folder_separator(const PathSyntax& syntax) { return syntax.windows ? '\\' : '/'; }

namespace {

bool is_separator(char c, const PathSyntax& syntax) {
  return c == folder_separator(syntax) || (syntax.windows && c == ':');
}

struct LastSeparator {
  std::size_t position = 0;        // 1-based; 0 when there is none
  bool follows_separator = false;  // the character right before it is a separator too
};

// Walks the name character by character, so that the trail byte of a double-byte
// character is never taken for a separator.
LastSeparator find_last_separator(std::string_view name, const PathSyntax& syntax) {
  LastSeparator last;
  bool previous_was_separator = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (syntax.is_lead_byte != nullptr && syntax.is_lead_byte(byte) && i + 1 < name.size()) {
      ++i;
      previous_was_separator = false;
      continue;
    }
    const bool separator = is_separator(name[i], syntax);
    if (separator) last = {i + 1, previous_was_separator};
    previous_was_separator = separator;
  }
  return last;
}

}  // namespace

std::string folder_of(std::string_view name, const PathSyntax& syntax) {
  const LastSeparator last = find_last_separator(name, syntax);
  std::size_t length = last.position;
  // A trailing backslash goes, unless it makes the folder a root.
  if (length > 1 && name[length - 1] == folder_separator(syntax) && !last.follows_separator) {
    --length;
  }
  return std::string(name.substr(0, length));
}

std::string usable_file_name(std::string_view name) {
  return std::string(name.substr(0, kMaxFileNameLength));
}

}  // namespace conversion
