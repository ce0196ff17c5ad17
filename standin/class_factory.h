#pragma once

#include <windows.h>

#include <objbase.h>

namespace standin {

// Makes session objects; each new session reads the settings afresh. Lives as long as
// the DLL, so its reference count only counts server locks.
class SessionFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;
};

SessionFactory& session_factory();

}  // namespace standin
