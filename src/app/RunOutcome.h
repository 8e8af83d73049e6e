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

// What the run did, composed by the run flow from what its steps returned.
struct CRunOutcome {
    bool m_bDecided = false;  // a stop ended the run
    int m_nCode = OUTCOME_FAILED;
    std::wstring m_strStop;                     // what follows "stopped": " at dialog 121: ...", ": another ..."
    std::wstring m_strRunKind;                  // "major upgrade", ...
    std::vector<std::wstring> m_replaced;       // products the install replaces
    std::vector<std::wstring> m_failedRemovals;
    std::vector<std::wstring> m_nothingRemoved;  // uninstall entries that name no uninstaller
    bool m_bInstallStarted = false;
    bool m_bInstallNotStarted = false;
    DWORD m_dwInstallerExitCode = 0;
    std::vector<int> m_agreedDialogs;           // questions answered with Continue on the way
    int m_nPackageError = 0;                    // 1619 or 1620: what the package check found before the install
    std::wstring m_strPackageProblem;
    std::vector<std::wstring> m_removed;        // removed products and where their settings are kept
};

// A stop; the first one set wins.
void SetStop(CRunOutcome& outcome, int code, const std::wstring& where);

// "<registry path> <code>": how the outcome names a product.
std::wstring DescribeProduct(const CInstalledProduct& record);
// "<product> was removed, its settings are kept in <hives>\<key>": a removal
// before an install that then failed.
std::wstring DescribeRemoval(const CInstalledProduct& record);

// The code and the words for what the run did.
int OutcomeCode(const CRunOutcome& outcome);
std::wstring OutcomeText(const CRunOutcome& outcome);

// "A {1}, B {2}"; "major upgrade, replacing A {1}" (the kind alone without replaced products).
std::wstring JoinProducts(const std::vector<std::wstring>& products);
std::wstring KindAndReplaced(const CRunOutcome& outcome);

// "major upgrade", ...; "several products installed" is added for the flag.
std::wstring RunKindName(unsigned int status);
// Where and why the two stops that need no refusal end the run.
std::wstring NewerVersionStop(const CProductInfoReg* products);
std::wstring PackageErrorStop();

// "Run outcome:<code> <words>", the last line of every run; `words` as OutcomeText gives them or a plan words them.
void WriteRunOutcome(int code, const std::wstring& words);

}  // namespace oldscan
