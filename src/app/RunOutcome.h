// How a run ended, stated in the last line of its log with a code taken from
// msiexec's well-known exit values, so that deployment tools which already
// read those understand it. The process exit code stays 0 whatever happened:
// the setup package relies on that.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace oldscan {

class CInstalledProduct;
class CProductInfoReg;

// The codes, with their msiexec meaning.
static const int OUTCOME_INSTALLED = 0;             // ERROR_SUCCESS
static const int OUTCOME_CANCELLED = 1602;          // ERROR_INSTALL_USEREXIT: a question was refused
static const int OUTCOME_FAILED = 1603;             // ERROR_INSTALL_FAILURE: a removal or the install failed
static const int OUTCOME_ALREADY_RUNNING = 1618;    // ERROR_INSTALL_ALREADY_RUNNING: another installation or checker
static const int OUTCOME_PACKAGE_OPEN_FAILED = 1619;  // ERROR_INSTALL_PACKAGE_OPEN_FAILED: setup.msi missing or unread
static const int OUTCOME_PACKAGE_INVALID = 1620;    // ERROR_INSTALL_PACKAGE_INVALID: setup.ini lacks the codes, or
                                                    // setup.msi is no valid package
static const int OUTCOME_NEWER_INSTALLED = 1638;    // ERROR_PRODUCT_VERSION: a newer version is installed
static const int OUTCOME_RESTART_NEEDED = 3010;     // ERROR_SUCCESS_REBOOT_REQUIRED: installed, restart pending

// What the run has learnt so far; the decision points fill it in.
struct CRunOutcome {
    bool m_bDecided = false;  // a stop or a plan set the outcome outright
    int m_nCode = OUTCOME_FAILED;
    std::wstring m_strText;
    std::wstring m_strRunKind;                  // "major upgrade", ...
    std::vector<std::wstring> m_replaced;       // products the install replaces
    std::vector<std::wstring> m_failedRemovals;
    std::vector<std::wstring> m_nothingRemoved;  // uninstall entries that name no uninstaller
    bool m_bInstallStarted = false;
    bool m_bInstallNotStarted = false;
    DWORD m_dwInstallerExitCode = 0;
    int m_nPackageError = 0;                    // 1619 or 1620: what the package check found before the install
    std::wstring m_strPackageProblem;
    std::vector<std::wstring> m_removed;        // removed products and where their settings are kept
};

// The run's one outcome (the program has one thread and one run).
CRunOutcome& RunOutcome();

// A stop, or a plan's prediction; the first one set wins.
void SetRunOutcome(int code, const std::wstring& text);
void NoteRunKind(const std::wstring& kind);
void NoteReplacedProduct(const CInstalledProduct& record);
void NoteRemovalFailed(const CInstalledProduct& record);
void NoteNothingRemoved(const CInstalledProduct& record);
void NoteInstallNotStarted();
void NoteInstallEnded(DWORD installerExitCode);
void NotePackageProblem(int code, const std::wstring& problem);
void NoteProductRemoved(const CInstalledProduct& record);

// "<registry path> <code>": how the outcome and the plan name a product.
std::wstring DescribeProduct(const CInstalledProduct& record);

// The code and the words for what was noted.
int OutcomeCode(const CRunOutcome& outcome);
std::wstring OutcomeText(const CRunOutcome& outcome);

// "major upgrade", ...; "several products installed" is added for the flag.
std::wstring RunKindName(unsigned int status);
// What the dialog asks or tells: "another version installed", ...
const wchar_t* DialogName(int dialogId);
// The words of the two stops that a plan can foresee; `lead` begins them.
std::wstring NewerVersionOutcomeText(const CProductInfoReg* products, const wchar_t* lead);
std::wstring PackageErrorOutcomeText(const wchar_t* lead);

// "Run outcome:<code> <words>", the last line of every run.
void WriteRunOutcome();

}  // namespace oldscan
