#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automation_call.h"
#include "fake_dispatch.h"
#include "ole_error.h"

namespace {

// Freed strings go back at once, not into a cache. oleaut32 exports SetOaNoCache, but the
// SDK headers and the 32-bit import library leave it out, so it is found at run time.
bool disable_string_cache() {
  const HMODULE oleaut = GetModuleHandleA("oleaut32.dll");
  const FARPROC entry = oleaut != nullptr ? GetProcAddress(oleaut, "SetOaNoCache") : nullptr;
  if (entry == nullptr) return false;
  using NoArguments = void(WINAPI*)();
  reinterpret_cast<NoArguments>(reinterpret_cast<void (*)()>(entry))();
  return true;
}

using groupware::AutomationReference;
using groupware::call_member;
using groupware::CallArgument;
using groupware::DispatchRef;
using groupware::MemberKind;
using groupware_test::FakeDispatch;

// Counts the task-memory blocks (BSTRs among them) allocated and not yet freed while it is
// registered.
class CountingSpy : public IMallocSpy {
 public:
  long outstanding = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
      *object = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
  void* STDMETHODCALLTYPE PostAlloc(void* block) override {
    if (block != nullptr) ++outstanding;
    return block;
  }
  void* STDMETHODCALLTYPE PreFree(void* block, BOOL spied) override {
    if (block != nullptr && spied) --outstanding;
    return block;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** new_block, BOOL) override {
    *new_block = block;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override { return block; }
  void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

// Every BSTR made for a call, and every string of a server's exception record, is freed on
// success and on each way of failing.
TEST(BstrLifetime, NoCallLeavesAStringBehind) {
  ASSERT_TRUE(disable_string_cache());
  auto events = std::make_shared<std::vector<std::string>>();
  FakeDispatch server("Server", events);
  server.on("Succeeds", groupware_test::returns_nothing());
  server.on("Replaces", [](DISPPARAMS& params, VARIANT*, EXCEPINFO*) {
    SysFreeString(*params.rgvarg[0].pbstrVal);
    *params.rgvarg[0].pbstrVal = SysAllocString(L"replaced by the server");
    return S_OK;
  });
  server.on("Raises", groupware_test::raises(E_FAIL, L"Refused.", L"Solvane", L"help.hlp"));
  server.on("SFalse", groupware_test::returns_hresult(S_FALSE));
  AutomationReference target;
  target.store(DispatchRef::share(&server));

  // Outlives the test: with blocks outstanding the spy cannot be revoked.
  static CountingSpy spy;
  spy.outstanding = 0;
  ASSERT_EQ(S_OK, CoRegisterMallocSpy(&spy));
  for (const char* member : {"Succeeds", "Replaces", "Raises", "SFalse", "Unknown"}) {
    std::string variable = "by reference";
    const CallArgument arguments[] = {CallArgument::string_value("by value"),
                                      CallArgument::string_reference(variable)};
    try {
      call_member(target, member, MemberKind::method, arguments);
    } catch (const conversion::EOleError&) {
    }
  }
  const long outstanding = spy.outstanding;
  const HRESULT revoked = CoRevokeMallocSpy();
  EXPECT_EQ(0, outstanding);
  EXPECT_EQ(S_OK, revoked) << "blocks allocated under the spy are still outstanding";
}

}  // namespace
