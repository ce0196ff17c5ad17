// The in-process server's entry points.
#include <windows.h>

#include <objbase.h>

#include <string>

#include "class_factory.h"
#include "journal.h"
#include "object_registry.h"
#include "standin_clsid.h"
#include "tally.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // This server offers a single class; a request for another class id ends here with the out
  // pointer already nulled.
  if (!IsEqualCLSID(clsid, standin::SessionClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return standin::session_factory().QueryInterface(iid, object);
}

STDAPI DllCanUnloadNow() {
  // Closes the journal file and looks its path up again, so the line below goes to the file named
  // now.
  standin::refresh_journal();
  const long live = standin::live_objects();
  standin::journal_line("unload-check live=" + std::to_string(live) +
                        " locks=" + std::to_string(standin::server_locks()));
  return live == 0 && standin::server_locks() == 0 ? S_OK : S_FALSE;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    standin::refresh_journal();
    // The hooks run before the detach line is written, so whatever they journal comes ahead of it,
    // in the file just looked up.
    standin::run_detach_hooks();
    standin::journal_line("detach live=" + std::to_string(standin::live_objects()));
    standin::write_tally();
  }
  return TRUE;
}
