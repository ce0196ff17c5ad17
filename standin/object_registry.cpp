/*
 * Keeps the one table of live objects, together with the server lock count and the hooks that
 * depend on them. Objects enter under a generated name and leave by address; when a departure or
 * an unlock leaves neither objects nor locks, the idle hook is called. All of it is plain
 * unsynchronized state, so calls must stay on one thread.
 */
#include "object_registry.h"

#include <map>

namespace standin {
namespace {

struct Registry {
  std::map<const IDispatch*, std::string> names;
  std::map<const IDispatch*, std::function<void()>> detach_hooks;
  long next_serial = 1;
  long locks = 0;
  void (*idle_hook)() = nullptr;
  void (*exit_switch_hook)() = nullptr;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

void check_idle() {
  if (registry().idle_hook != nullptr && registry().names.empty() && registry().locks == 0) {
    registry().idle_hook();
  }
}

}  // namespace

std::string register_object(const IDispatch* object, const std::string& kind) {
  // The serial runs across all kinds and is not reused: Session#1 is followed by Account#2, not
  // Account#1.
  std::string name = kind + "#" + std::to_string(registry().next_serial++);
  registry().names[object] = name;
  return name;
}

void unregister_object(const IDispatch* object) {
  registry().names.erase(object);
  // The hook must go with its object, or run_detach_hooks() would call it for one that is gone.
  registry().detach_hooks.erase(object);
  check_idle();
}

std::string object_name(const IDispatch* object) {
  if (object == nullptr) return "null";
  const auto found = registry().names.find(object);
  return found == registry().names.end() ? "foreign" : found->second;
}

long live_objects() { return static_cast<long>(registry().names.size()); }

void lock_server(bool lock) {
  registry().locks += lock ? 1 : -1;
  if (!lock) check_idle();
}

void on_idle(void (*hook)()) { registry().idle_hook = hook; }

void on_exit_switch(void (*hook)()) { registry().exit_switch_hook = hook; }

void run_exit_switch_hook() {
  if (registry().exit_switch_hook != nullptr) registry().exit_switch_hook();
}

long server_locks() { return registry().locks; }

void add_detach_hook(const IDispatch* object, std::function<void()> hook) {
  registry().detach_hooks[object] = std::move(hook);
}

void run_detach_hooks() {
  for (const auto& [object, hook] : registry().detach_hooks) hook();
}

}  // namespace standin
