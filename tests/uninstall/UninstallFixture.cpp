/*
 * Sets up and inspects the surroundings of an uninstall test. Registry entries are written whose
 * UninstallString starts the fixture program with a trace path, so a test can later read from that
 * trace what was really run. The test class gives each test its own package folder as current
 * directory and an empty log, and remembers each prepared code so that TearDown can clear its
 * entries. The usual order is Prepare, TracePath, registration, the run, and then a
 * CUninstallerTrace and the log messages.
 */
#include "UninstallFixture.h"

#include <algorithm>

#include "Scenario.h"
#include "TestSupport.h"
#include "product/InstalledProduct.h"

namespace oldscan {
namespace test {

static std::wstring FixtureCommand(const std::wstring& key, const std::wstring& code, const std::wstring& tracePath,
                                   const std::wstring& switches)
{
    // The trace and entry arguments are quoted whole, switch name included, so spaces in a path or
    // key do not split them. The switches are appended as they come, so one string may hold
    // several, such as "/child=1 /keep".
    std::wstring command = L"\"" + BinPath(L"IsUninstaller.exe") + L"\" \"/trace=" + tracePath + L"\" \"/entry=" +
                           key + L"\" /code=" + code;
    if (!switches.empty()) {
        command += L" " + switches;
    }
    return command;
}

static std::wstring RegisterEntry(const std::wstring& key, const std::wstring& uninstallString)
{
    if (!RegSetString(HKEY_LOCAL_MACHINE, key, L"UninstallString", uninstallString) ||
        !RegSetString(HKEY_LOCAL_MACHINE, key, L"DisplayName", L"Quillon Streamer (fixture)")) {
        return std::wstring();
    }
    return uninstallString;
}

std::wstring RegisterInstallShieldEntry(const std::wstring& code, const std::wstring& tracePath,
                                        const std::wstring& switches)
{
    const std::wstring key = InstallShieldEntryKey(code);
    return RegisterEntry(key, FixtureCommand(key, code, tracePath, switches));
}

std::wstring StreamerEditionTrace()
{
    return TempFolder() + L"\\edition-uninstaller.txt";
}

std::wstring PutInstallShieldEdition(const std::wstring& regPath, const std::wstring& code,
                                     const std::wstring& tracePath, const std::wstring& switches)
{
    const TestPackage& family = PACKAGE_STREAMER30;
    // The identity values go first; if they cannot be written, no uninstall entry is registered.
    if (!PutEditionIdentity(QuillonPath(regPath), code, family.upgradeCode, family.zupName, family.zupProduct,
                            L"2.5.0.0")) {
        return std::wstring();
    }
    return RegisterInstallShieldEntry(code, tracePath, switches);
}

std::wstring RegisterMsiEntryRunningFixture(const std::wstring& code, const std::wstring& tracePath,
                                           const std::wstring& switches)
{
    const std::wstring key = MsiEntryKey(code);
    return RegisterEntry(key, FixtureCommand(key, code, tracePath, switches));
}

// Everything is read here, once. An object made before the uninstaller has finished keeps showing
// the older state.
CUninstallerTrace::CUninstallerTrace(const std::wstring& tracePath)
{
    m_exists = FileExists(tracePath);
    m_lines = NameValueLines(ReadFileBytes(tracePath));
    m_response = ReadFileBytes(tracePath + L".iss");
}

bool CUninstallerTrace::Has(const std::string& name) const
{
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const auto& line) { return line.first == name; });
}

// A missing name and an empty value both give an empty string; Has tells them apart.
std::string CUninstallerTrace::Get(const std::string& name) const
{
    for (const auto& line : m_lines) {
        if (line.first == name) {
            return line.second;
        }
    }
    return std::string();
}

std::wstring CUninstallerTrace::GetWide(const std::string& name) const
{
    return ToWide(Get(name));
}

std::string ResponseFileFor(const std::string& code)
{
    // The code appears four times here, twice in section names and twice in values, so a rewrite
    // that misses one place shows up in a byte comparison.
    return "[InstallShield Silent]\r\nVersion=v7.00\r\nFile=Response File\r\n"
           "[File Transfer]\r\nOverwrittenReadOnly=NoToAll\r\n"
           "[" + code + "-DlgOrder]\r\nDlg0=" + code + "-MessageBox-0\r\nCount=2\r\nDlg1=" + code +
           "-SdFinish-0\r\n[" + code + "-SdFinish-0]\r\nResult=1\r\nbOpt1=0\r\nbOpt2=0\r\n";
}

bool LogHasMessage(const std::wstring& logPath, const std::wstring& message)
{
    return FindLogMessage(ReadLogMessages(logPath), message) >= 0;
}

int FindLogMessage(const std::vector<std::wstring>& messages, const std::wstring& message, int from)
{
    // A negative start counts as 0, so the -1 of a failed search can be passed on without turning
    // into a huge index. The start itself is included: to look for a repeat, pass the found index
    // plus one.
    for (size_t i = static_cast<size_t>(from < 0 ? 0 : from); i < messages.size(); ++i) {
        if (messages[i] == message) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CUninstallPackageTest::SetUp()
{
    m_package = MakeScratchFolder(L"package");
    // A failed assertion here keeps the test body from running, so no test works on uninst.iss in
    // some other folder.
    ASSERT_TRUE(::SetCurrentDirectoryW(m_package.c_str()));
    ::DeleteFileW(OldscanLogPath().c_str());
}

void CUninstallPackageTest::TearDown()
{
    ::SetCurrentDirectoryW(TempFolder().c_str());
    // Windows does not delete a folder that is a process's current directory, so the step out of
    // it has to come first.
    RemoveTree(m_package);
    for (const auto& code : m_codes) {
        RegRemoveTree(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(code));
        RegRemoveTree(HKEY_LOCAL_MACHINE, MsiEntryKey(code));
    }
}

void CUninstallPackageTest::Prepare(CInstalledProduct& record, const std::wstring& code, int updateStat)
{
    // Noted before anything is registered, so TearDown clears the entry even when the test stops
    // early.
    m_codes.push_back(code);
    record.m_strUninstallCode = code;
    record.m_strProductCode = code;
    record.m_nUpdateStat = updateStat;
    record.m_strLogPath = TempFolder() + L"\\Oldscan.log.txt";
}

std::wstring CUninstallPackageTest::PrepareInstallShieldRecord(CInstalledProduct& record, const std::wstring& code)
{
    Prepare(record, code);
    const std::wstring trace = TracePath(code);
    return RegisterInstallShieldEntry(code, trace).empty() ? std::wstring() : trace;
}

std::wstring CUninstallPackageTest::TracePath(const std::wstring& code) const
{
    // Although const, this deletes the files of an earlier run. Call it before the uninstaller
    // starts and keep the result; a second call afterwards would destroy the trace to be checked.
    const std::wstring path = TempFolder() + L"\\trace-" + code + L".txt";
    ::DeleteFileW(path.c_str());
    ::DeleteFileW((path + L".iss").c_str());
    return path;
}

bool DisableCrashDialog()
{
    // The setting is written to the current user's registry and is not taken back here.
    return RegSetDword(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", L"ShowCrashDialog", 0, KEY_WOW64_64KEY);
}

}  // namespace test
}  // namespace oldscan
