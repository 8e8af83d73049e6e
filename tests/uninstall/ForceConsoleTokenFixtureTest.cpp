// The refusing wtsapi32.dll fixture: planted in the 32-bit system folder with
// a native override, it turns the console-token answer from "obtainable"
// (what Wine always says) into "refused" (what Windows tells an administrator).
#include <gtest/gtest.h>

#include "ForceTestHelpers.h"
#include "TestSupport.h"

using namespace oldscan::test;

TEST(ForceConsoleTokenFixture, ThePlantedLibraryRefusesTheToken)
{
    const std::wstring probe = BinPath(L"ConsoleTokenProbe.exe");
    ASSERT_EQ(1u, RunAndWait(L"\"" + probe + L"\"")) << "Wine hands out the token";

    wchar_t system[MAX_PATH] = {};
    ASSERT_NE(0u, ::GetSystemDirectoryW(system, MAX_PATH));  // syswow64 for this 32-bit test
    const std::wstring planted = std::wstring(system) + L"\\wtsapi32.dll";
    // Hard-linked to the template prefix: unlink first, never write through.
    ::DeleteFileW(planted.c_str());
    ASSERT_TRUE(::CopyFileW(BinPath(L"wtsapi-refuse\\wtsapi32.dll").c_str(), planted.c_str(), FALSE));
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\ConsoleTokenProbe.exe\\DllOverrides",
                                 L"wtsapi32", L"native,builtin", view));
    }
    EXPECT_EQ(0u, RunAndWait(L"\"" + probe + L"\"")) << "the planted library refuses";
}
