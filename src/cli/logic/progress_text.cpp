/*
 * Words the progress of a running import as one line of text: share read, count, rate and
 * estimated time left, the last through duration_text().
 */
#include "progress_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli {
namespace {

std::string formatted(const char* format, auto... values) {
  char text[64];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

std::string duration_text(Seconds duration, bool tenths) {
  const double seconds = std::max(0.0, duration.count());
  // The limits lie where rounding would print 60: 59.97 becomes "1:00", not "60.0 s". Above them
  // the time is split up, so 3725 gives "1:02:05".
  if (tenths && seconds < 59.95) return formatted("%.1f s", seconds);
  if (!tenths && seconds < 59.5) return formatted("%.0f s", seconds);
  const auto whole = static_cast<unsigned long long>(std::llround(seconds));
  const unsigned long long hours = whole / 3600;
  const unsigned long long minutes = whole / 60 % 60;
  const unsigned long long rest = whole % 60;
  if (hours == 0) return formatted("%llu:%02llu", minutes, rest);
  return formatted("%llu:%02llu:%02llu", hours, minutes, rest);
}

std::string progress_line(const ImportStatus& status) {
  const conversion::ImportProgress& now = status.now;
  // An export of no bytes counts as read. The division rounds down, so 100 appears only once
  // everything is read.
  const unsigned percent =
      now.bytes_total == 0
          ? 100u
          : static_cast<unsigned>(std::min<std::uint64_t>(now.bytes_read, now.bytes_total) * 100 /
                                  now.bytes_total);
  const double seconds = status.elapsed.count();
  std::string line = formatted("%u%% read, %llu appointment", percent,
                               static_cast<unsigned long long>(status.posted));
  line += status.posted == 1 ? " posted" : "s posted";
  if (seconds > 0) {
    line += formatted(", %.1f per second", static_cast<double>(status.posted) / seconds);
  }
  // The share of the bytes after the header read in the time so far gives the time left.
  const std::uint64_t to_read =
      now.bytes_total - std::min(now.bytes_total, status.start.bytes_read);
  const std::uint64_t read = now.bytes_read - std::min(now.bytes_read, status.start.bytes_read);
  // Without time or bytes to go by, no estimate is given. With 1000 bytes in total, a start at 200
  // and 400 read after 10 seconds, 600 remain at 20 per second: "about 30 s left".
  if (seconds > 0 && read > 0 && to_read >= read) {
    const double left = seconds * static_cast<double>(to_read - read) / static_cast<double>(read);
    line += ", about " + duration_text(Seconds(left), false) + " left";
  }
  return line;
}

}  // namespace cli
