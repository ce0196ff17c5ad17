#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "standin_clsid.h"

namespace {

// The rig registers the stand-in in the test prefix; everything else builds on that.
TEST(Registration, ProgIdNamesTheStandIn) {
  CLSID clsid{};
  ASSERT_EQ(S_OK, CLSIDFromProgID(L"KestrumGroupWareSession", &clsid));
  EXPECT_TRUE(IsEqualCLSID(clsid, standin::SessionClsid));
}

TEST(Registration, UnknownProgIdIsAClassStringError) {
  CLSID clsid{};
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(L"KestrumGroupWareSession.Missing", &clsid));
}

}  // namespace
