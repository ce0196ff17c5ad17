/*
 * Sorts what one folder's listing holds into report entries and leftover temporary files.
 * read_folder takes each item through a chain of tests that ends at the first one that settles it,
 * so an entry leaves with either a report or a problem text, not both. Names go to the file calls
 * as the listing gave them and are turned into UTF-8 only for what is shown or compared.
 */
#include "report_folder.h"

#include <algorithm>

#include "report_name.h"
#include "report_writer.h"

namespace a5report {
namespace {

// The size test comes first because the comparison steps back five characters from the name's end,
// which a shorter name does not have. It also turns away a name that is only ".json".
bool is_report_name(const std::string& name) {
  constexpr std::string_view kExtension = ".json";
  if (name.size() <= kExtension.size()) return false;
  return std::equal(kExtension.begin(), kExtension.end(), name.end() - kExtension.size(),
                    [](char wanted, char found) {
                      return wanted == (found >= 'A' && found <= 'Z' ? found - 'A' + 'a' : found);
                    });
}

}  // namespace

FolderReports read_folder(const std::string& folder, report::ReportFiles& files) {
  const report::ReportFiles::Listing listing = files.list(folder);
  // Only the error is filled here, so a caller has to look at it before it takes empty entries for
  // an empty folder.
  if (!listing.error.empty()) return {{}, {}, files.to_utf8(listing.error)};
  FolderReports reports;
  for (const report::ReportFiles::Item& item : listing.items) {
    // Tested before the extension, so that a temporary file is listed once, as a leftover, and not
    // as an entry too.
    if (!item.folder && report::is_temporary_name(item.name)) {
      reports.leftovers.push_back(files.to_utf8(item.name));
      continue;
    }
    if (!is_report_name(item.name)) continue;
    FolderEntry entry{files.to_utf8(item.name), std::nullopt, {}};
    if (item.folder) {
      entry.problem = "a folder, not a report";
      reports.entries.push_back(std::move(entry));
      continue;
    }
    const report::ReportFiles::Contents contents =
        files.read(files.join(folder, item.name), kLargestReport);
    if (!contents.error.empty()) {
      entry.problem = "cannot be read: " + files.to_utf8(contents.error);
    } else if (!contents.exists) {
      entry.problem = "was there a moment ago and is gone";
    } else if (contents.too_large) {
      entry.problem = "larger than 1 MiB, not a report";
    } else {
      report::ReadReport read = report::from_json(contents.bytes);
      if (!read.report) {
        entry.problem = std::move(read.error);
      } else if (const std::string own =
                     report::report_file_name(read.report->machine, read.report->user);
                 entry.file != own) {
        // Every run writes its report under the name made from its user and computer: a
        // file of another name that claims them is a copy, or made by someone else, and is
        // not taken as that user's word.
        entry.problem = "names the user \"" + read.report->user + "\" on \"" +
                        read.report->machine + "\", whose report is \"" + own +
                        "\": a copy or a file made by someone else, not counted";
      } else {
        entry.report = std::move(read.report);
      }
    }
    reports.entries.push_back(std::move(entry));
  }
  // Sorted here because no later step orders the leftovers; the entries keep the listing's order
  // until sort_by_urgency.
  std::sort(reports.leftovers.begin(), reports.leftovers.end());
  return reports;
}

}  // namespace a5report
