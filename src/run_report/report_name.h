#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace report {

// The longest report file name without its ".json", so that a report folder of up to about
// 140 characters still leaves the full name (and the temporary file's) within Windows' 260.
inline constexpr std::size_t kLongestReportStem = 100;

// The name of the report file of `user` on `machine`, "<machine>--<user>.json", made safe
// for any names: each name keeps its lower-case ASCII letters and digits; a '-', '.' or '_'
// stays only between two ASCII letters or digits; every other byte, upper-case letters
// included, is written %XX (upper-case hex). So "Bob" and "bob" give different files on a
// system that does not tell upper from lower case, a name never makes "..", "--" or a
// separator, and two different pairs of names never give one file name. An empty name is
// written "%". A name that Windows would take for a device (CON, NUL, COM1, ...) before its
// first '.' gets its first letter encoded. A file name whose stem would pass
// kLongestReportStem characters is cut and ends in "__" and 16 hex digits of a 64-bit hash
// of the whole stem (the only names that can collide, with a chance of one in 2^64).
std::string report_file_name(std::string_view machine, std::string_view user);

}  // namespace report
