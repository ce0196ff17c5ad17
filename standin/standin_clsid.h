#pragma once

#include <windows.h>

namespace standin {

// The class of the stand-in's session object; scripts/wine-prefix.sh registers the same value
// under the ProgID "KestrumGroupWareSession".
inline constexpr CLSID SessionClsid = {
    0x766964c2, 0xa6b9, 0x4cae, {0xb8, 0x49, 0x72, 0x42, 0xf6, 0xe3, 0x47, 0x4c}};

}  // namespace standin
