// The intermediate path rule on any name, of any length, with or without a double-byte code
// page, against a plain model that first cuts the name into characters.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "intermediate_path.h"

namespace {

using LeadBytes = bool (*)(unsigned char);

bool shift_jis_lead_byte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
}
// The lead bytes of the Chinese and Korean code pages.
bool wide_lead_byte(unsigned char byte) { return byte >= 0x81 && byte <= 0xfe; }
// No code page is like these two, but the rule must hold for any table.
bool every_byte_leads(unsigned char) { return true; }
bool separators_lead(unsigned char byte) {
  return byte == '\\' || byte == ':' || byte == '/' || byte >= 0x80;
}

constexpr std::array<LeadBytes, 5> kTables{nullptr, shift_jis_lead_byte, wide_lead_byte,
                                           every_byte_leads, separators_lead};

void check(bool condition) {
  if (!condition) std::abort();
}

// The name as characters: a lead byte takes the next byte along, unless it is the last byte.
std::vector<std::string_view> characters_of(std::string_view name, LeadBytes is_lead_byte) {
  std::vector<std::string_view> characters;
  for (std::size_t at = 0; at < name.size();) {
    const bool pair = is_lead_byte != nullptr &&
                      is_lead_byte(static_cast<unsigned char>(name[at])) && at + 1 < name.size();
    characters.push_back(name.substr(at, pair ? 2 : 1));
    at += characters.back().size();
  }
  return characters;
}

// The rule step by step, counting in characters: the last backslash or colon ('/' alone on
// POSIX), then one trailing backslash less unless the character before it is a separator.
std::string model_folder(std::string_view name, const conversion::PathSyntax& syntax) {
  const char backslash = syntax.windows ? '\\' : '/';
  const auto is_separator = [&](std::string_view c) {
    return c.size() == 1 && (c[0] == backslash || (syntax.windows && c[0] == ':'));
  };
  const std::vector<std::string_view> characters = characters_of(name, syntax.is_lead_byte);
  std::size_t i = characters.size();
  while (i > 0 && !is_separator(characters[i - 1])) --i;
  if (i > 1 && characters[i - 1][0] == backslash && !is_separator(characters[i - 2])) --i;
  std::string folder;
  for (std::size_t k = 0; k < i; ++k) folder.append(characters[k]);
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool windows = provider.ConsumeBool();
  const std::size_t table = provider.ConsumeIntegralInRange<std::size_t>(0, kTables.size() - 1);
  // Now and then a name far longer than the fuzzer's inputs: the input up to 48 times.
  const auto repeat = provider.ConsumeIntegral<std::uint8_t>();
  const std::size_t copies = repeat < 250 ? 1 : (repeat - 249u) * 8u;
  const std::string piece = provider.ConsumeRemainingBytesAsString();
  std::string name;
  for (std::size_t i = 0; i < copies; ++i) name += piece;

  const conversion::PathSyntax syntax{windows, kTables[table]};
  const std::string folder = conversion::folder_of(name, syntax);
  const std::string path = conversion::intermediate_path(name, syntax);

  check(folder == model_folder(name, syntax));
  check(name.starts_with(folder));
  const std::string separator = windows ? "\\" : "/";
  check(path == folder + separator + std::string(conversion::kIntermediateFileName));
  // In a real code page (no ASCII lead bytes) the folder ends on a character's edge, so the
  // appended separator stands on its own and the path names the file svcnvt.cvt.
  if (table < 3) {
    const auto path_characters = characters_of(path, syntax.is_lead_byte);
    std::size_t length = 0;
    for (std::size_t k = 0; k + 11 < path_characters.size(); ++k) {
      length += path_characters[k].size();
    }
    check(length == folder.size());
  }
  return 0;
}
