/*
 * Starts the checker in a prepared package folder and gives tests the means to set up the registry
 * before a run and to judge it afterwards. Tests write product keys, user settings and updater
 * flags first, then run the program, then read the results. Those come from two places: the log
 * file in the temporary folder, read as a list of messages, and the registry, where the test
 * packages record what they were given. The log functions share that one file, so it has to be
 * reset before a run whose messages are to be counted.
 */
#include "Scenario.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport.h"

namespace oldscan {
namespace test {

// The program is copied anew for each run, over a copy that is already there. A failed copy
// returns ~0u, the same value as a run that did not start or end in time.
DWORD RunOldscanIn(const std::wstring& packageFolder, const std::wstring& arguments, DWORD timeoutMs)
{
    const std::wstring program = packageFolder + L"\\Oldscan.exe";
    if (!::CopyFileW(BinPath(L"Oldscan.exe").c_str(), program.c_str(), FALSE)) {
        return ~0u;
    }
    // The path is quoted because the folder's name may contain spaces, while the arguments are
    // appended as they are, so a caller quotes its own.
    const std::wstring commandLine =
        L"\"" + program + L"\"" + (arguments.empty() ? std::wstring() : L" " + arguments);
    return RunAndWait(commandLine, packageFolder, timeoutMs);
}

bool RefuseConsoleUserToken(const std::wstring& programName)
{
    // Windows itself refuses an administrator who is not the system account.
    if (!RunningUnderWine()) {
        return true;
    }
    // The buffer starts out empty and stays so where there is no WOW64 folder, as on a 32-bit
    // system. That is what the check below relies on before it asks for the ordinary system
    // folder.
    wchar_t system[MAX_PATH] = {};
    ::GetSystemWow64DirectoryW(system, MAX_PATH);
    if (system[0] == L'\0') {
        ::GetSystemDirectoryW(system, MAX_PATH);
    }
    const std::wstring target = std::wstring(system) + L"\\wtsapi32.dll";
    // The prefix's DLLs are hard links shared with every other prefix:
    // unlink first, never write through.
    ::DeleteFileW(target.c_str());
    // The file was unlinked just before, so this creates a new one and leaves the other prefixes'
    // links alone.
    if (!::CopyFileW(BinPath(L"wtsapi-refuse\\wtsapi32.dll").c_str(), target.c_str(), FALSE)) {
        return false;
    }
    // The override is set for the named program only. "native,builtin" makes Wine try the planted
    // file first and its own version second.
    return RegSetString(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\" + programName + L"\\DllOverrides",
                        L"wtsapi32", L"native,builtin", KEY_WOW64_64KEY);
}

CDialogAnswerer::CDialogAnswerer(int buttonId)
    : m_answerer(L"Quillon Streamer", {dialogdriver::Answer::Press(std::wstring(), buttonId)})
{
}

std::wstring OldscanLogPath()
{
    return TempFolder() + L"\\Oldscan.log";
}

// The result is ignored on purpose: when there is no log yet, the state wanted is already reached.
void ResetLog()
{
    ::DeleteFileW(OldscanLogPath().c_str());
}

std::vector<std::wstring> LogLines()
{
    return ReadLogMessages(OldscanLogPath());
}

// Whole messages are compared, so "RunSetup" does not count a line that reads "RunSetup start".
int LogCount(const std::wstring& message)
{
    const std::vector<std::wstring> lines = LogLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), message));
}

bool LogHas(const std::wstring& message)
{
    return LogCount(message) > 0;
}

const wchar_t PACKAGE_TEST_KEY[] = L"Software\\Quillon Test";

std::wstring PackageTraceKey(const TestPackage& package)
{
    return std::wstring(PACKAGE_TEST_KEY) + L"\\setup.msi\\" + package.variant;
}

std::wstring TraceOf(const TestPackage& package, const std::wstring& property)
{
    return RegGetString(HKEY_LOCAL_MACHINE, PackageTraceKey(package), property);
}

// The recorded code must equal the package's own. A package without a trace reads as an empty
// string and so counts as not installed.
bool PackageInstalled(const TestPackage& package)
{
    return TraceOf(package, L"ProductCode") == package.productCode;
}

// The counts and the numbered entries belong together: REGKEYPATH_NUM=1 announces just
// REGKEYPATH_0, so a further path needs both a new entry and a higher count.
std::string StreamerSetupIni(const TestPackage& package)
{
    return "[OLDSCAN]\r\nPRODUCTID=" + ToUtf8(package.productCode) + "\r\nUPGRADEID=" +
           ToUtf8(package.upgradeCode) + "\r\nZUPNAME=" + ToUtf8(package.zupName) + "\r\nZUPPRODUCT=" +
           ToUtf8(package.zupProduct) + "\r\nCOMPATIBLE_NUM=0\r\n[OLDSCANREG]\r\nREGKEYPATH_NUM=1\r\n"
           "REGKEYPATH_0=Quillon Streamer\r\n";
}

std::wstring QuillonPath(const std::wstring& sub)
{
    return std::wstring(QUILLON_KEY) + L"\\" + sub;
}

std::wstring PlatformPath(const std::wstring& zupName)
{
    return std::wstring(PLATFORMS_KEY) + L"\\" + zupName;
}

// The ASSERT macros need a function that returns void, and they leave only this helper. After a
// failed write the calling test goes on unless it checks for the failure itself.
void PutUserSettings(const std::wstring& regPath)
{
    const std::wstring key = QuillonPath(regPath);
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, key, L"Nick", L"machine"));
    ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, key, L"ServerPort", 5901));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, key + L"\\Peers", L"office", L"10.0.0.7"));
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, key, L"Nick", L"user"));
}

void ExpectUserSettingsIn(const std::wstring& regPath)
{
    const std::wstring key = QuillonPath(regPath);
    EXPECT_EQ(L"machine", RegGetString(HKEY_LOCAL_MACHINE, key, L"Nick")) << ToUtf8(key);
    // The fallback 0 differs from 5901, so a lost value fails here. The key is added to the
    // message because the same checks serve several paths.
    EXPECT_EQ(5901u, RegGetDword(HKEY_LOCAL_MACHINE, key, L"ServerPort", 0)) << ToUtf8(key);
    EXPECT_EQ(L"10.0.0.7", RegGetString(HKEY_LOCAL_MACHINE, key + L"\\Peers", L"office")) << ToUtf8(key);
    EXPECT_EQ(L"user", RegGetString(HKEY_CURRENT_USER, key, L"Nick")) << ToUtf8(key);
}

void ExpectNoSettingsCopies(const std::wstring& regPath)
{
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QuillonPath(regPath + L"_bak")));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, QuillonPath(regPath + L"_bak")));
}

void PutUpdaterFlags(const std::wstring& zupName)
{
    ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, PlatformPath(zupName), L"EnableUpgradeEx", 0));
    ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, PlatformPath(zupName), L"NeverRemindMe", 1));
}

::testing::AssertionResult HoldsInOrder(const std::vector<std::wstring>& messages,
                                        const std::vector<std::wstring>& expected)
{
    // next is the position of the first message not yet found. With A, B, C and the expected A, C
    // it goes to 1 at A, stays at B and reaches 2 at C. Each message satisfies one expectation at
    // most, so a line expected twice must occur twice.
    size_t next = 0;
    for (const std::wstring& message : messages) {
        if (next < expected.size() && message == expected[next]) {
            ++next;
        }
    }
    // An empty expectation ends here as a success. Past this point next is a valid index, which
    // the failure text needs.
    if (next == expected.size()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "missing or out of order: \"" << ToUtf8(expected[next]) << "\"\n"
                                         << DescribeLines(messages);
}

const wchar_t OUTCOME_PREFIX[] = L"Run outcome:";

std::wstring OutcomeLine(const std::vector<std::wstring>& messages)
{
    const std::wstring OUTCOME = OUTCOME_PREFIX;
    size_t outcomes = 0;
    for (const std::wstring& message : messages) {
        outcomes += message.compare(0, OUTCOME.size(), OUTCOME) == 0 ? 1 : 0;
    }
    // Returning here also covers an empty list, on which back() below must not be called.
    if (outcomes == 0) {
        ADD_FAILURE() << "no outcome line:\n" << DescribeLines(messages);
        return std::wstring();
    }
    // These checks record a failure but do not stop, so the caller still receives the last
    // message, even if it is not an outcome line.
    EXPECT_EQ(1u, outcomes) << DescribeLines(messages);
    EXPECT_EQ(0u, messages.back().compare(0, OUTCOME.size(), OUTCOME)) << "the outcome is the last line:\n"
                                                                       << DescribeLines(messages);
    return messages.back();
}

int OutcomeCode(const std::wstring& line)
{
    const size_t prefix = wcslen(OUTCOME_PREFIX);
    // "Run outcome:3 done" gives 3, because _wtoi stops at the first character that is not a
    // digit. A prefix with no number after it gives 0, not -1.
    return line.compare(0, prefix, OUTCOME_PREFIX) == 0 ? _wtoi(line.c_str() + prefix) : -1;
}

bool PutProductCodes(const std::wstring& productKey, const std::wstring& productCode,
                     const std::wstring& upgradeCode, const std::wstring& version)
{
    // The writes stop at the first one that fails, so false can leave the key partly filled.
    return RegSetString(HKEY_LOCAL_MACHINE, productKey, L"PRODUCTID", productCode) &&
           RegSetString(HKEY_LOCAL_MACHINE, productKey, L"UPGRADEID", upgradeCode) &&
           RegSetString(HKEY_LOCAL_MACHINE, productKey, L"Version", version);
}

bool PutEditionIdentity(const std::wstring& productKey, const std::wstring& productCode,
                        const std::wstring& upgradeCode, const std::wstring& zupName,
                        const std::wstring& zupProduct, const std::wstring& version)
{
    return PutProductCodes(productKey, productCode, upgradeCode, version) &&
           RegSetString(HKEY_LOCAL_MACHINE, productKey, L"ZUP_NAME", zupName) &&
           RegSetString(HKEY_LOCAL_MACHINE, productKey, L"ZUP_PRODUCT", zupProduct);
}

}  // namespace test
}  // namespace oldscan
