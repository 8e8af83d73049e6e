// Faults around the run itself: odd command lines, a log that cannot be
// written, no temporary folder. The run goes on and exits 0.
#include <gtest/gtest.h>

#include "RobustnessSupport.h"
#include "system/Log.h"

using namespace oldscan::test;

TEST(CommandLineFault, OddCommandLinesRunToTheEnd)
{
    struct Case {
        const char* name;
        std::wstring arguments;
        bool invalidLogPath;
    } cases[] = {
        {"32000 characters", L"-S -I " + std::wstring(32000, L'i'), false},
        {"only separators", std::wstring(500, L' '), false},
        {"only option marks", L"- / -- // -S", false},
        {"non-ASCII values", L"-S -I \u00c4rger\u00fc\u65e5\u672c\u8a9e -L C:\\\u65e5\u672c\\l.log", false},
        {"quoted log path", L"-S -L \"C:\\quoted\\log.txt\"", true},
    };
    for (const Case& c : cases) {
        CFaultRun run(L"cmdline");
        ASSERT_TRUE(run.WriteIni(kPackageCodes));
        EXPECT_EQ(0u, run.Run(c.arguments)) << c.name;
        EXPECT_TRUE(run.Logged(L"update status:0")) << c.name;
        EXPECT_EQ(c.invalidLogPath, run.LoggedStartingWith(L"Invalid msi log path:")) << c.name;
        EXPECT_EQ(0, run.NewDumps()) << c.name;
    }
}

TEST(CommandLineFault, TheInstallerLogPathIsNotOpenedByTheProgram)
{
    CFaultRun run(L"cmdline-logpath");
    ASSERT_TRUE(run.WriteIni(kPackageCodes));
    const std::wstring folder = run.Folder() + L"\\not-created";
    EXPECT_EQ(0u, run.Run(L"-S -L " + folder + L"\\installer.log"));
    EXPECT_TRUE(run.Logged(L"RunSetup stop")) << "the run must reach the installer";
    EXPECT_FALSE(run.LoggedStartingWith(L"Invalid msi log path:"));
    EXPECT_FALSE(FileExists(folder)) << "only msiexec may write the installer log";
}

TEST(LogFault, LogHeldOpenWithoutSharingLosesLinesOnly)
{
    CFaultRun run(L"log-held");
    ASSERT_TRUE(run.WriteIni(kStreamerPackageCodes));
    ASSERT_TRUE(run.AddPackage());
    ASSERT_TRUE(WriteFileBytes(OldscanLogPath(), std::string("x\0", 2)));
    HANDLE holder = ::CreateFileW(OldscanLogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_EQ(0u, run.Run());
    ::CloseHandle(holder);
    EXPECT_EQ(std::string("x\0", 2), ReadFileBytes(OldscanLogPath())) << "nothing written while held";
    EXPECT_TRUE(run.PackageInstalled()) << "the run must go on without its log";
    EXPECT_EQ(0, run.NewDumps());
}

// Wine runs as root here, and root may write a read-only file; on Windows the
// lines would be lost. Either way the old lines are kept and the run goes on.
TEST(LogFault, ReadOnlyLogKeepsItsLines)
{
    CFaultRun run(L"log-readonly");
    ASSERT_TRUE(run.WriteIni(kStreamerPackageCodes));
    ASSERT_TRUE(run.AddPackage());
    ASSERT_TRUE(WriteFileBytes(OldscanLogPath(), "old"));
    ASSERT_TRUE(::SetFileAttributesW(OldscanLogPath().c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(0u, run.Run());
    EXPECT_EQ("old", ReadFileBytes(OldscanLogPath()).substr(0, 3));
    EXPECT_TRUE(run.PackageInstalled());
    EXPECT_EQ(0, run.NewDumps());
    ::SetFileAttributesW(OldscanLogPath().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(LogFault, MissingTemporaryFolder)
{
    CFaultRun run(L"temp-missing");
    ASSERT_TRUE(run.WriteIni(kStreamerPackageCodes));
    ASSERT_TRUE(run.AddPackage());
    const std::wstring missing = run.Folder() + L"\\no-such-temp";
    ::SetEnvironmentVariableW(L"TEMP", missing.c_str());
    ::SetEnvironmentVariableW(L"TMP", missing.c_str());
    // The installer's log outside the missing folder shows how far the run got.
    const DWORD code = run.Run(L"-S -L " + run.Folder() + L"\\installer.log");
    ::SetEnvironmentVariableW(L"TEMP", TempFolder().c_str());
    ::SetEnvironmentVariableW(L"TMP", TempFolder().c_str());
    EXPECT_EQ(0u, code);
    EXPECT_FALSE(FileExists(missing + L"\\Oldscan.log")) << "the log never creates folders";
    // msiexec itself cannot install without a temporary folder, but it was
    // started: it opened the log it was given.
    EXPECT_TRUE(FileExists(run.Folder() + L"\\installer.log")) << "the run must go on to the installer";
}

TEST(InstallerFault, MissingPackageStillEndsTheRun)
{
    CFaultRun run(L"msi-missing-package");
    ASSERT_TRUE(run.WriteIni(kPackageCodes));
    EXPECT_EQ(0u, run.Run());
    // msiexec starts and fails on the missing setup.msi; its exit code is not read.
    EXPECT_TRUE(run.Logged(L"RunSetup stop"));
    EXPECT_TRUE(run.Logged(L"Install finished"));
    EXPECT_EQ(0, run.NewDumps());
}

TEST(InstallerFault, MissingMsiexecIsLoggedAndTheRunEnds)
{
    wchar_t system[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    // The prefix's files are hard links shared with others: unlink, never write.
    ASSERT_TRUE(::DeleteFileW((std::wstring(system) + L"\\msiexec.exe").c_str()));
    CFaultRun run(L"msi-missing-msiexec");
    ASSERT_TRUE(run.WriteIni(kPackageCodes));
    ASSERT_TRUE(WriteFileBytes(run.Folder() + L"\\setup.msi", "not a package"));
    EXPECT_EQ(0u, run.Run());
    EXPECT_TRUE(run.Logged(L"RunSetup fail"));
    EXPECT_FALSE(run.Logged(L"Install finished"));
    EXPECT_EQ(0, run.NewDumps());
}

TEST(InstallerFault, PlantedMsiexecBesideThePackageIsNotRun)
{
    CFaultRun run(L"msi-planted");
    ASSERT_TRUE(run.WriteIni(kPackageCodes));
    ASSERT_TRUE(::CopyFileW(BinPath(L"Probe.exe").c_str(), (run.Folder() + L"\\msiexec.exe").c_str(), FALSE));
    EXPECT_EQ(0u, run.Run());
    EXPECT_TRUE(run.Logged(L"Install finished"));
    EXPECT_TRUE(ProbeRecords().empty()) << "the msiexec.exe in the package folder ran";
}
