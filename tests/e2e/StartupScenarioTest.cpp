// Start-up of the release Oldscan.exe when the graphics layer cannot start.
#include <gtest/gtest.h>

#include "Scenario.h"
#include "TestSupport.h"

namespace oldscan {
namespace test {
namespace {

const wchar_t OVERRIDES[] = L"Software\\Wine\\AppDefaults\\Oldscan.exe\\DllOverrides";

TEST(StartupScenario, GraphicsThatCannotStartEndTheRunWithoutATrace)
{
    // An empty folder: a run that gets past the start-up logs "Read ini
    // failed" and shows the package error even with -S.
    const std::wstring folder = MakeScratchFolder(L"no-graphics");
    const std::string earlier = std::string("e\0a\0r\0l\0i\0e\0r\0\r\0\n\0", 18);
    ASSERT_TRUE(WriteFileBytes(OldscanLogPath(), earlier));
    {
        CDialogAnswerer answerer(IDCANCEL);
        EXPECT_EQ(0u, RunOldscanIn(folder, L"-S"));
        EXPECT_EQ(1, answerer.AnsweredCount()) << "control: the run with graphics shows the package error";
    }
    EXPECT_NE(earlier, ReadFileBytes(OldscanLogPath())) << "control: the run with graphics logs";

    // Wine refuses to load a DLL whose override is empty: GDI+ cannot start.
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, OVERRIDES, L"gdiplus", L"", KEY_WOW64_64KEY));
    ASSERT_TRUE(WriteFileBytes(OldscanLogPath(), earlier));
    {
        CDialogAnswerer answerer(IDCANCEL);
        EXPECT_EQ(0u, RunOldscanIn(folder, L"-S"));
        EXPECT_EQ(0, answerer.AnsweredCount()) << "nothing is shown";
    }
    EXPECT_EQ(earlier, ReadFileBytes(OldscanLogPath())) << "the log is left untouched";
}

}  // namespace
}  // namespace test
}  // namespace oldscan
