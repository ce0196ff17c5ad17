#include "create_object.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <string>

#include "bstr.h"
#include "ole_errors.h"

namespace groupware {

DispatchRef create_object(std::string_view prog_id) {
  const std::wstring wide_prog_id = ansi_to_wide(prog_id);
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(wide_prog_id.c_str(), &clsid);
  if (FAILED(hr)) raise_sys_error(hr);

  IDispatch* object = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                        reinterpret_cast<void**>(&object));
  if (FAILED(hr)) raise_sys_error(hr);
  return DispatchRef::adopt(object);
}

}  // namespace groupware
