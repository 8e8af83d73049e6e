// Running the release Oldscan.exe the way the setup package does: from the
// package folder, beside its setup.ini, with that folder as current directory.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "DialogDriver.h"
#include "test/PackageCodes.h"

namespace oldscan {
namespace test {

// How long a run of the checker may take before a test gives up on it.
const DWORD RUN_LIMIT_MS = 300000;

// The system account's temporary folder, which the tests give a run to stand
// in for one, and the checker's protected folder of logs in it.
const wchar_t SYSTEM_TEMP[] = L"C:\\windows\\temp";
const wchar_t SYSTEM_LOG_FOLDER[] = L"C:\\windows\\temp\\Oldscan";

// Copies build/bin/Oldscan.exe into `packageFolder` (setup.ini is read from
// the program's own folder), runs it there with `arguments` and waits.
// Returns the exit code, or ~0u when it could not start or did not end in time.
DWORD RunOldscanIn(const std::wstring& packageFolder, const std::wstring& arguments,
                   DWORD timeoutMs = RUN_LIMIT_MS);

// Makes WTSQueryUserToken refuse for programs started afterwards, as Windows
// refuses an administrator who is not the system account: plants the fixture
// wtsapi32.dll (from build/bin/wtsapi-refuse/) in the 32-bit system folder and
// tells Wine to load it for the named program. On Windows there is nothing to
// do. Returns false when it could not.
bool RefuseConsoleUserToken(const std::wstring& programName = L"Oldscan.exe");

// Answers every dialog titled "Quillon Streamer" that appears while it lives
// by pressing the given button (IDOK by default), and counts them: enough for
// runs that only need to get past a dialog. Tests that look at what a dialog
// shows use oldscan_dialogdriver (tests/fixtures/dialogdriver) directly.
class CDialogAnswerer {
public:
    explicit CDialogAnswerer(int buttonId = IDOK);

    // For after the run: stops answering first, so that a dialog whose answer
    // let the program end is counted even if the program ended first.
    int AnsweredCount() { return static_cast<int>(m_answerer.Stop().size()); }

private:
    dialogdriver::CDialogAnswerer m_answerer;
};

// The prefix's log of the checker, "<temp>\Oldscan.log": removed, and read
// back as messages.
std::wstring OldscanLogPath();
void ResetLog();
std::vector<std::wstring> LogLines();
bool LogHas(const std::wstring& message);
int LogCount(const std::wstring& message);

// "Software\Quillon Test": the test packages' own key, where an install reads
// "FailInstall" and records below "setup.msi\<variant>" what it was given.
extern const wchar_t PACKAGE_TEST_KEY[];
std::wstring PackageTraceKey(const TestPackage& package);
// One property as a wixl test package recorded it when it installed: "-"
// absent, "-<value>" given; empty when the package did not install.
std::wstring TraceOf(const TestPackage& package, const std::wstring& property);
bool PackageInstalled(const TestPackage& package);

// A setup.ini for the package variant with no compatible products and the
// one registry path "Quillon Streamer".
std::string StreamerSetupIni(const TestPackage& package);

// "Software\Quillon Inc.\<sub>": the maker's keys, a product key below it;
// the updater's platform key of `zupName`.
std::wstring QuillonPath(const std::wstring& sub);
std::wstring PlatformPath(const std::wstring& zupName);

// The product key path of the streamer's family below the maker's key, the
// key itself (HKLM), and where the streamer package records its install.
const wchar_t STREAMER_KEY[] = L"Quillon Streamer";
const std::wstring STREAMER_PRODUCT_KEY = QuillonPath(STREAMER_KEY);
const std::wstring STREAMER_TRACE_KEY = PackageTraceKey(PACKAGE_STREAMER30);

// Settings a user made under the product key `regPath`, in both hives: a
// string, a number and a subkey's value in HKLM, a string in HKCU.
void PutUserSettings(const std::wstring& regPath);
// Expects them under `regPath` as PutUserSettings wrote them.
void ExpectUserSettingsIn(const std::wstring& regPath);
// Expects no copy aside ("<regPath>_bak") in either hive.
void ExpectNoSettingsCopies(const std::wstring& regPath);
// The updater flags a user set against the defaults in the platform key of
// `zupName`: EnableUpgradeEx 0, NeverRemindMe 1.
void PutUpdaterFlags(const std::wstring& zupName);

// Whether `messages` hold `expected` in that order (others may lie between);
// the failure names the first one missing and lists the messages.
::testing::AssertionResult HoldsInOrder(const std::vector<std::wstring>& messages,
                                        const std::vector<std::wstring>& expected);

// The outcome line of a run's messages: the last message, expected to be the
// only one that begins with OUTCOME_PREFIX. Empty when there are none.
extern const wchar_t OUTCOME_PREFIX[];  // "Run outcome:"
std::wstring OutcomeLine(const std::vector<std::wstring>& messages);
// The code of "Run outcome:<code> ..."; -1 for another line.
int OutcomeCode(const std::wstring& line);

// The codes and the version of an installed product in its product key (HKLM).
bool PutProductCodes(const std::wstring& productKey, const std::wstring& productCode,
                     const std::wstring& upgradeCode, const std::wstring& version);
// The identity values that an edition keeps in its product key (HKLM): the
// codes, the version and the updater's names.
bool PutEditionIdentity(const std::wstring& productKey, const std::wstring& productCode,
                        const std::wstring& upgradeCode, const std::wstring& zupName,
                        const std::wstring& zupProduct, const std::wstring& version);

}  // namespace test
}  // namespace oldscan
