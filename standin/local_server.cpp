// The stand-in as a local server: COM starts it with -Embedding for a client in another
// process; it offers the session class until its last object is released, then ends.
#include <windows.h>

#include <objbase.h>

#include <cstring>
#include <string>

#include "class_factory.h"
#include "journal.h"
#include "object_registry.h"
#include "standin_clsid.h"

namespace {

// Exit codes: 0 after the last object went, 1 when the class could not be offered, 2 for an
// unknown command line (3: ended by the failure switch "exit").
constexpr int Unregistered = 1;
constexpr int Usage = 2;

DWORD main_thread = 0;
DWORD registration = 0;

bool is_embedding(const char* command_line) {
  std::string argument(command_line);
  argument.erase(0, argument.find_first_not_of(' '));
  argument.erase(argument.find_last_not_of(' ') + 1);
  return _stricmp(argument.c_str(), "-Embedding") == 0 ||
         _stricmp(argument.c_str(), "/Embedding") == 0;
}

bool idle() { return standin::live_objects() == 0 && standin::server_locks() == 0; }

// Why the message loop ended: the last object went, or someone asked the server to end (a
// WM_CLOSE posted to its thread, as a test rig does to a server left from an earlier test).
enum class End { idle, asked };

// Runs the thread's messages, which bring the clients' calls, until the server is to end.
End pump() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == WM_CLOSE) return End::asked;
    DispatchMessageW(&message);
  }
  return End::idle;
}

class Apartment {
 public:
  Apartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~Apartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  HRESULT result() const noexcept { return result_; }

 private:
  HRESULT result_;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  if (!is_embedding(command_line)) return Usage;
  const Apartment apartment;
  if (FAILED(apartment.result())) return Unregistered;
  main_thread = GetCurrentThreadId();
  standin::on_idle([] { PostThreadMessageW(main_thread, WM_QUIT, 0, 0); });
  // Wine's RpcSs keeps the class registration of a server that died and hands it to every
  // later client, which then fails. So the failure switch "exit" takes the registration back
  // before it ends the process; the call in progress still fails as in a crash.
  standin::on_exit_switch([] { CoRevokeClassObject(registration); });

  if (FAILED(CoRegisterClassObject(standin::SessionClsid, &standin::session_factory(),
                                   CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &registration))) {
    return Unregistered;
  }
  End end = pump();
  // No new clients from here on (a new activation starts a new server); a client that came
  // in just before is still served to its end, unless the server was asked to end.
  CoRevokeClassObject(registration);
  while (end == End::idle && !idle()) end = pump();

  standin::run_detach_hooks();
  standin::journal_line("exit live=" + std::to_string(standin::live_objects()) +
                        " locks=" + std::to_string(standin::server_locks()) +
                        (end == End::asked ? " asked" : ""));
  return 0;
}
