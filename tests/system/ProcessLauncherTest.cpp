// The two launchers with a real child process that records how it started.
#include <gtest/gtest.h>

#include "ProbeRecord.h"
#include "Scenario.h"
#include "TestSupport.h"
#include "system/ProcessLauncher.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

std::string Lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

class ProcessLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_probe = BinPath(L"Probe.exe");
        m_folder = MakeScratchFolder(L"launcher-cwd");
        ::SetEnvironmentVariableW(L"OLDSCAN_PROBE_VAR", L"from-parent");
    }
    std::wstring m_probe;
    std::wstring m_folder;
};

}  // namespace

TEST_F(ProcessLauncherTest, PlainWithCommandLineFlagRunsThePathAsTheWholeCommandLine)
{
    PROCESS_INFORMATION pi = {};
    const std::wstring commandLine = L"\"" + m_probe + L"\" -s -f1\"C:\\x\\uninst.iss\"";
    ASSERT_TRUE(CreateProcessPlain(commandLine, &pi, nullptr, m_folder.c_str(), SW_SHOWNORMAL, TRUE));
    ASSERT_NE(0u, pi.dwProcessId);
    WaitAndClose(pi);
    auto record = ReadProbeRecord(pi.dwProcessId);
    EXPECT_EQ(ToUtf8(commandLine), record["cmdline"]);
    EXPECT_EQ(Lower(ToUtf8(m_folder)), Lower(record["cwd"]));
    EXPECT_EQ("from-parent", record["var"]) << "the program's own environment";
}

TEST_F(ProcessLauncherTest, PlainWithFlagJoinsPathAndParametersWithOneBlank)
{
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessPlain(m_probe, &pi, L"-x", m_folder.c_str(), SW_HIDE, TRUE));
    WaitAndClose(pi);
    // The program found goes in front, quoted.
    EXPECT_EQ(ToUtf8(L"\"" + m_probe + L"\" -x"), ReadProbeRecord(pi.dwProcessId)["cmdline"]);
}

TEST_F(ProcessLauncherTest, PlainWithoutFlagUsesThePathAsApplicationName)
{
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessPlain(m_probe, &pi, L"only the parameters", m_folder.c_str(), SW_HIDE, FALSE));
    WaitAndClose(pi);
    auto record = ReadProbeRecord(pi.dwProcessId);
    EXPECT_EQ("only the parameters", record["cmdline"]);
    EXPECT_EQ(Lower(ToUtf8(m_probe)), Lower(record["self"]));
}

TEST_F(ProcessLauncherTest, MissingProgramFailsWithNothingToWaitFor)
{
    const std::wstring missing = m_folder + L"\\does-not-exist.exe";
    PROCESS_INFORMATION pi = {};
    EXPECT_FALSE(CreateProcessPlain(missing, &pi, nullptr, m_folder.c_str(), SW_SHOWNORMAL, TRUE));
    EXPECT_EQ(nullptr, pi.hProcess);
    PROCESS_INFORMATION pi2 = {};
    EXPECT_FALSE(CreateProcessWithUserEnv(missing, &pi2, m_folder.c_str()));
    EXPECT_EQ(nullptr, pi2.hProcess);
}

TEST_F(ProcessLauncherTest, WithUserEnvGivesTheUsersEnvironmentBlock)
{
    PROCESS_INFORMATION pi = {};
    const std::wstring commandLine = L"\"" + m_probe + L"\" /i setup.msi";
    ASSERT_TRUE(CreateProcessWithUserEnv(commandLine, &pi, m_folder.c_str()));
    WaitAndClose(pi);
    auto record = ReadProbeRecord(pi.dwProcessId);
    EXPECT_EQ(ToUtf8(commandLine), record["cmdline"]);
    EXPECT_EQ(Lower(ToUtf8(m_folder)), Lower(record["cwd"]));
    // A block made for the user's token does not inherit our own variables.
    EXPECT_EQ("<unset>", record["var"]);
}

namespace {

using Launch = BOOL (*)(const std::wstring& program, const wchar_t* arguments, PROCESS_INFORMATION* pi,
                        const wchar_t* folder);

BOOL PlainWithCommandLine(const std::wstring& program, const wchar_t* arguments, PROCESS_INFORMATION* pi,
                          const wchar_t* folder)
{
    return CreateProcessPlain(program + L" " + arguments, pi, nullptr, folder, SW_HIDE, TRUE);
}

BOOL PlainWithApplicationName(const std::wstring& program, const wchar_t* arguments, PROCESS_INFORMATION* pi,
                              const wchar_t* folder)
{
    return CreateProcessPlain(program, pi, (program + L" " + arguments).c_str(), folder, SW_HIDE, FALSE);
}

BOOL WithUserEnv(const std::wstring& program, const wchar_t* arguments, PROCESS_INFORMATION* pi, const wchar_t* folder)
{
    return CreateProcessWithUserEnv(program + L" " + arguments, pi, folder);
}

const struct {
    const char* name;
    Launch launch;
} kLaunchers[] = {
    {"plain, command line", PlainWithCommandLine},
    {"plain, application name", PlainWithApplicationName},
    {"with the user's environment", WithUserEnv},
};

}  // namespace

TEST_F(ProcessLauncherTest, BareProgramNameRunsTheSystemsOwnNeverALookAlike)
{
    // CreateProcessW's own search takes the current directory before the
    // system folder: a look-alike there would run.
    ASSERT_TRUE(::CopyFileW(m_probe.c_str(), (m_folder + L"\\cmd.exe").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(m_probe.c_str(), (m_folder + L"\\oldscan-nowhere.exe").c_str(), FALSE));
    ASSERT_TRUE(::SetCurrentDirectoryW(m_folder.c_str()));
    for (const auto& launcher : kLaunchers) {
        SCOPED_TRACE(launcher.name);
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(launcher.launch(L"CMD", L"/c exit 7", &pi, m_folder.c_str()));
        ::WaitForSingleObject(pi.hProcess, 60000);
        DWORD exitCode = 0;
        ::GetExitCodeProcess(pi.hProcess, &exitCode);
        WaitAndClose(pi);
        EXPECT_EQ(7u, exitCode) << "the system's cmd.exe ends with the code it is given";
        EXPECT_TRUE(ReadProbeRecord(pi.dwProcessId).empty()) << "the look-alike ran";

        PROCESS_INFORMATION none = {};
        ::SetLastError(0);
        EXPECT_FALSE(launcher.launch(L"oldscan-nowhere.exe", L"sleep=1", &none, m_folder.c_str()));
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
        EXPECT_EQ(nullptr, none.hProcess);
    }
    ::SetCurrentDirectoryW(TempFolder().c_str());
}
