/*
 * Settles which ledger file a conversion uses; a path named by the caller wins, and the system is
 * asked for a folder only without one.
 */
#include "ledger_place.h"

namespace conversion {

std::string default_ledger_path(FileSystem& files) {
  const std::string folder = files.roaming_data_folder();
  if (folder.empty()) return {};
  const char separator = files.path_syntax().windows ? '\\' : '/';
  std::string path = folder;
  // A root such as "C:\" already ends in the separator; back() is valid because an empty folder
  // has returned above.
  if (path.back() != separator) path += separator;
  return path + "Agendra 5 Converter" + separator + "appointments.ledger";
}

std::string ledger_path(FileSystem& files, const std::string& named) {
  return named.empty() ? default_ledger_path(files) : named;
}

}  // namespace conversion
