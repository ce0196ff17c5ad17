/*
 * Hands out the one factory object and lets it create sessions, each with a context and failure
 * plan of its own.
 */
#include "class_factory.h"

#include <memory>

#include "journal.h"
#include "object_registry.h"
#include "session_objects.h"
#include "settings.h"

namespace standin {

HRESULT SessionFactory::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
    *object = static_cast<IClassFactory*>(this);
    // No AddRef is needed here, as the factory's reference count is a constant.
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT SessionFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  reload_settings();
  refresh_journal();
  auto context = std::make_shared<SessionContext>();
  context->plan = FailurePlan::parse(failure_rules());
  // Errors in the rules are journaled but do not stop the session from being made.
  for (const std::string& error : context->plan.errors()) {
    journal_line("bad-failure-rule " + quoted(widen(error)));
  }
  IDispatch* session = DispatchObject::create<Session>(std::move(context));
  const HRESULT hr = session->QueryInterface(iid, object);
  // Gives up the creator's reference: after a successful QueryInterface the caller holds its own,
  // and after a failed one nothing keeps the session.
  session->Release();
  return hr;
}

HRESULT SessionFactory::LockServer(BOOL lock) {
  lock_server(lock != FALSE);
  return S_OK;
}

SessionFactory& session_factory() {
  static SessionFactory factory;
  return factory;
}

}  // namespace standin
