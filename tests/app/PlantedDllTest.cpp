// Oldscan runs elevated from a download folder: look-alikes of the system
// DLLs it uses, planted beside it, must never be loaded. Wine prefers its
// builtin DLLs whatever lies beside a program, so the native load order is
// forced for these names; the control run shows that planting then works.
//
// version.dll is checked by the control and by the import-table check of the
// host tests only: Wine's own builtin user32 imports it, so under Wine any GUI
// program picks up a planted version.dll before its first instruction runs,
// which on Windows (where user32 is a KnownDLL that does not) cannot happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "Scenario.h"
#include "TestSupport.h"
#include "test/PackageCodes.h"

using namespace oldscan::test;

namespace {

const wchar_t* const kNames[] = {L"version", L"wtsapi32", L"userenv", L"dbghelp", L"msi", L"gdiplus"};

std::wstring Marker(const std::wstring& name)
{
    return TempFolder() + L"\\planted-" + name + L".txt";
}

std::wstring Plant(const std::wstring& folder, const std::wstring& programName,
                   std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* name : names) {
        const std::wstring dll = std::wstring(name) + L".dll";
        EXPECT_TRUE(::CopyFileW(BinPath(L"planted\\" + dll).c_str(), (folder + L"\\" + dll).c_str(), FALSE));
        EXPECT_TRUE(RegSetString(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\" + programName + L"\\DllOverrides",
                                 name, L"native,builtin", KEY_WOW64_64KEY));
        ::DeleteFileW(Marker(name).c_str());
    }
    return folder;
}

}  // namespace

TEST(PlantedDll, ControlProgramPicksUpEachPlantedDll)
{
    const std::wstring folder = Plant(MakeScratchFolder(L"planted-control"), L"PlantControl.exe",
                                      {L"version", L"wtsapi32", L"userenv", L"dbghelp", L"msi", L"gdiplus"});
    ASSERT_TRUE(::CopyFileW(BinPath(L"planted\\PlantControl.exe").c_str(), (folder + L"\\PlantControl.exe").c_str(),
                            FALSE));
    for (const wchar_t* name : kNames) {
        RunAndWait(L"\"" + folder + L"\\PlantControl.exe\" " + name + L".dll", folder);
        EXPECT_TRUE(FileExists(Marker(name))) << ToUtf8(name) << ": the test setup must be able to fail";
    }
}

TEST(PlantedDll, OldscanLoadsNoneOfThem)
{
    // Not version.dll: Wine's user32 would load it before the program starts
    // (see above), and the program would then find no version of its own.
    const std::wstring folder =
        Plant(MakeScratchFolder(L"planted-package"), L"Oldscan.exe", {L"wtsapi32", L"userenv", L"msi", L"gdiplus"});
    // GDI+ starts every run (gdiplus). An earlier edition's product key
    // without an uninstall entry: a silent major upgrade that reads the
    // package's tables (msi), carries settings in the user's hive (the user's
    // token, wtsapi32) and, with the console token obtainable as under Wine,
    // starts the installer with the user's environment (userenv).
    const std::wstring productKey = L"Software\\Quillon Inc.\\Quillon Streamer";
    RegRemoveTree(HKEY_LOCAL_MACHINE, productKey);
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, productKey, L"PRODUCTID", L"{11111111-2222-3333-4444-000000000001}"));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, productKey, L"UPGRADEID", PACKAGE_STREAMER30.upgradeCode));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, productKey, L"Version", L"1.0.0.0"));
    // The package's own codes: another product's package would stop the run before the carry-over.
    ASSERT_TRUE(WriteTextFile(folder + L"\\setup.ini",
                              "[OLDSCAN]\r\nPRODUCTID=" + ToUtf8(PACKAGE_STREAMER30.productCode) + "\r\nUPGRADEID=" +
                                  ToUtf8(PACKAGE_STREAMER30.upgradeCode) + "\r\nZUPNAME=QNAF00\r\nZUPPRODUCT=Streamer\r\n"
                                  "[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\nREGKEYPATH_0=Quillon Streamer,0\r\n"));
    // A package that can be installed, or the run would stop before the carry-over.
    ASSERT_TRUE(::CopyFileW(BinPath(L"streamer30.msi").c_str(), (folder + L"\\setup.msi").c_str(), FALSE));
    ::DeleteFileW(OldscanLogPath().c_str());

    CDialogAnswerer answerer;  // a dialog would mean the run went another way
    EXPECT_EQ(0u, RunOldscanIn(folder, L"-S"));
    EXPECT_EQ(0, answerer.AnsweredCount());

    for (const wchar_t* name : {L"wtsapi32", L"userenv", L"msi", L"gdiplus"}) {
        EXPECT_FALSE(FileExists(Marker(name))) << ToUtf8(name) << ".dll planted beside Oldscan.exe was loaded";
    }
    // The checks above could not fail unless the run got to the work that binds these DLLs.
    const auto log = ReadLogMessages(OldscanLogPath());
    auto logged = [&log](const wchar_t* message) { return std::find(log.begin(), log.end(), message) != log.end(); };
    const std::wstring packageRead = L"Package " + folder + L"\\setup.msi: ProductCode " +
                                     PACKAGE_STREAMER30.productCode + L", UpgradeCode " +
                                     PACKAGE_STREAMER30.upgradeCode + L", ProductVersion 3.0.0";
    EXPECT_TRUE(logged(packageRead.c_str())) << "the package check must have read the package";
    EXPECT_TRUE(logged(L"DoMajorUpgrade"));
    EXPECT_TRUE(logged(L"RunSetup using special case"));
}

TEST(PlantedDll, CrashDumpWriterIgnoresAPlantedDbghelp)
{
    // The dump writer of the program, in a process that crashes on purpose.
    const std::wstring folder = Plant(MakeScratchFolder(L"planted-crash"), L"Crasher.exe", {L"dbghelp"});
    ASSERT_TRUE(::CopyFileW(BinPath(L"Crasher.exe").c_str(), (folder + L"\\Crasher.exe").c_str(), FALSE));
    RegSetDword(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", L"ShowCrashDialog", 0, KEY_WOW64_64KEY);
    const std::wstring dumps = folder + L"\\dumps";

    RunAndWait(L"\"" + folder + L"\\Crasher.exe\" \"" + dumps + L"\"", folder);

    WIN32_FIND_DATAW found = {};
    HANDLE dump = ::FindFirstFileW((dumps + L"\\*.dmp").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, dump) << "the crash must reach the dump writer";
    ::FindClose(dump);
    EXPECT_EQ("MDMP", ReadFileBytes(dumps + L"\\" + found.cFileName).substr(0, 4)) << "written by the system's dbghelp";
    EXPECT_FALSE(FileExists(Marker(L"dbghelp"))) << "dbghelp.dll planted beside the program was loaded";
}
