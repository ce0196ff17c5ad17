#include "server_bitness.h"

#include <array>
#include <string>

namespace groupware {
namespace {

constexpr bool kThisBuildIs64Bit = sizeof(void*) == 8;

// A view flag: which half of the registry of 64-bit Windows a key is read in. On 32-bit
// Windows both flags are ignored and name the one registry; the two views then agree, so no
// server is ever found in the "other" view alone.
constexpr REGSAM kOwnView = kThisBuildIs64Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
constexpr REGSAM kOtherView = kThisBuildIs64Bit ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

class RegistryKey {
 public:
  RegistryKey(const std::wstring& path, REGSAM view) {
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE | view, &key_) !=
        ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  explicit operator bool() const { return key_ != nullptr; }

  // The key's default value, when it is a string.
  std::optional<std::wstring> default_text() const {
    std::array<wchar_t, 64> text{};  // a class id in braces is 38 characters
    DWORD size = sizeof(text) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key_, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return std::nullopt;
    }
    return std::wstring(text.data());
  }

 private:
  HKEY key_ = nullptr;
};

std::wstring class_key(const std::wstring& clsid_text, const wchar_t* server_kind) {
  return L"CLSID\\" + clsid_text + L"\\" + server_kind;
}

bool has_server(const std::wstring& clsid_text, REGSAM view) {
  return RegistryKey(class_key(clsid_text, L"InprocServer32"), view) ||
         RegistryKey(class_key(clsid_text, L"LocalServer32"), view);
}

bool has_in_process_server(const std::wstring& clsid_text, REGSAM view) {
  return static_cast<bool>(RegistryKey(class_key(clsid_text, L"InprocServer32"), view));
}

std::wstring text_of(const CLSID& clsid) {
  std::array<wchar_t, 40> text{};
  StringFromGUID2(clsid, text.data(), static_cast<int>(text.size()));
  return text.data();
}

std::string advice() {
  return kThisBuildIs64Bit
             ? "Solvane's automation server on this computer is 32-bit. Use the 32-bit "
               "converter (i686)."
             : "Solvane's automation server on this computer is 64-bit. Use the 64-bit "
               "converter (x86_64).";
}

}  // namespace

std::optional<std::string> wrong_build_text(std::wstring_view prog_id, const CLSID* clsid) {
  std::wstring clsid_text;
  if (clsid) {
    clsid_text = text_of(*clsid);
  } else {
    // Windows shares a ProgID's key between the views; Wine keeps it apart, so a ProgID of the
    // other build's installation may be found there alone.
    RegistryKey key(std::wstring(prog_id) + L"\\CLSID", kOtherView);
    if (!key) return std::nullopt;
    auto text = key.default_text();
    if (!text) return std::nullopt;
    clsid_text = *text;
  }
  // A local server in the other view serves this build across processes: not the reason.
  if (has_server(clsid_text, kOwnView) || !has_in_process_server(clsid_text, kOtherView)) {
    return std::nullopt;
  }
  return advice();
}

}  // namespace groupware
