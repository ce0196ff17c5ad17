/*
 * Makes an automation object in two steps: the ProgID gives a class id, and the class id gives an
 * IDispatch. A failure of either step ends in the same helper, which throws.
 */
#include "create_object.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <string>

#include "bstr.h"
#include "ole_errors.h"
#include "ole_error.h"
#include "server_bitness.h"

namespace groupware {
namespace {

// A failed creation, with the build to take when the other build's server is the only one.
[[noreturn]] void raise_creation_error(HRESULT code, std::wstring_view prog_id,
                                       const CLSID* clsid) {
  if (auto advice = wrong_build_text(prog_id, clsid)) {
    throw conversion::EOleSysError(*advice, static_cast<std::int32_t>(code));
  }
  raise_sys_error(code);
}

}  // namespace

DispatchRef create_object(std::string_view prog_id) {
  const std::wstring wide_prog_id = ansi_to_wide(prog_id);
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(wide_prog_id.c_str(), &clsid);
  // There is no class id yet; the null makes the advice look up the ProgID itself.
  if (FAILED(hr)) raise_creation_error(hr, wide_prog_id, nullptr);

  IDispatch* object = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                        reinterpret_cast<void**>(&object));
  if (FAILED(hr)) raise_creation_error(hr, wide_prog_id, &clsid);
  // CoCreateInstance has already counted this reference, so it is adopted; sharing it would add a
  // second count that nobody releases.
  return DispatchRef::adopt(object);
}

}  // namespace groupware
