/*
 * Builds the path by appending to the export's folder, with the separator the syntax gives.
 */
#include "intermediate_path.h"

namespace conversion {

std::string intermediate_path(std::string_view export_name, const PathSyntax& syntax) {
  std::string path = folder_of(export_name, syntax);
  path += folder_separator(syntax);
  path += kIntermediateFileName;
  return path;
}

}  // namespace conversion
