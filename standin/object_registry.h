#pragma once

#include <windows.h>

#include <oaidl.h>

#include <functional>
#include <string>

namespace standin {

// The stand-in's live objects, by identity: their journal names ("Kind#serial") and count.
// One per loaded DLL; the apartment model keeps every call on one thread.
std::string register_object(const IDispatch* object, const std::string& kind);
void unregister_object(const IDispatch* object);
// "null" for a null pointer, "foreign" for an object that is not ours.
std::string object_name(const IDispatch* object);
long live_objects();
// Server locks (IClassFactory::LockServer).
void lock_server(bool lock);
long server_locks();
// Called whenever the last live object goes or the last lock is let go, and nothing is left:
// a local server ends then.
void on_idle(void (*hook)());
// Called just before the failure switch "exit" ends the process.
void on_exit_switch(void (*hook)());
void run_exit_switch_hook();

// Called for each live appointment at process detach, to journal what it holds.
void add_detach_hook(const IDispatch* object, std::function<void()> hook);
void run_detach_hooks();

}  // namespace standin
