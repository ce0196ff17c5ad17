#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace conversion {

// A byte-order mark at the start of an export. The organiser writes none, and none of them
// can open an export it wrote: its first line starts with a quote.
enum class ExportMark { none, utf8, utf16_little_endian, utf16_big_endian };

// The UTF-8 mark (EF BB BF).
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// How many of the first bytes decide the mark.
inline constexpr std::size_t kLongestMark = 3;

ExportMark mark_of(std::string_view first_bytes);

// How a run reads an export that carries no mark.
enum class UnmarkedExport {
  ansi,               // as ANSI, without a word (the window: it never guesses)
  ansi_with_warning,  // as ANSI, with a warning when its text looks like UTF-8
  utf8,               // as UTF-8, chosen by the user
};

// The refusal of a UTF-16 export, the same in every program.
inline constexpr std::string_view kUtf16Refusal =
    "This file is saved as Unicode (UTF-16), not as the ANSI text that Agendra 5 exports, "
    "and cannot be converted. Please export it again from Agendra 5, or open it in an editor "
    "and save it with the encoding \"ANSI\".";

// The refusal of an export read as UTF-8 whose bytes from `offset` on (counted from 0) are no
// valid UTF-8.
std::string invalid_utf8_refusal(std::uint64_t offset);

// The warning for an export without a mark whose text looks like UTF-8; `example` is the
// first text holding a character of more than one byte. UTF-8 text, whatever the export is.
std::string looks_like_utf8_warning(std::string_view example);

// ANSI text of the Western code page (1252) as UTF-8: how a text is shown that the server
// receives through that code page.
std::string western_ansi_to_utf8(std::string_view ansi);

}  // namespace conversion
