// How a run ended, stated in the last line of its log with a code taken from
// msiexec's well-known exit values, so that deployment tools which already
// read those understand it. The ending is set once, where it happens; its
// row in the ending table (RunOutcome.cpp) gives the code and the words of
// the real run and of the plan, and whether the run is done with its
// recovery records.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "setup/SetupLauncher.h"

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

// Every way a run can end, one row each in the ending table. A new ending is
// a value here and its row there, nothing else.
enum RunEnding {
    ENDING_BEFORE_INSTALL = 0,      // nothing else ended it: the run ended before the install
    ENDING_CHECKER_BUSY,            // stopped: another Oldscan still runs at the limit
    ENDING_PACKAGE_CODES_MISSING,   // stopped at dialog 109: setup.ini lacks the package codes
    ENDING_REFUSED,                 // stopped: a question was answered with Cancel
    ENDING_NEWER_INSTALLED,         // stopped at dialog 121
    ENDING_INSTALLER_SERVICE_BUSY,  // stopped: another installation still runs at the limit
    ENDING_REMOVAL_FAILED,          // a removal failed, the install was not started
    ENDING_PACKAGE_REFUSED,         // the package check found setup.msi not installable; nothing removed
    ENDING_INSTALLER_NOT_STARTED,
    ENDING_INSTALLER_EXITED,        // with the installer's exit code
    ENDING_CUT_RUN_FINISHED,        // the recovery found the interrupted run's install done
    ENDING_PACKAGE_NOT_DESCRIBED,   // stopped: setup.msi is another product's than setup.ini's; nothing removed
    ENDING_INSTALLER_EXITED_REMOVAL_RESTART,  // as ENDING_INSTALLER_EXITED, after a removal that needs a restart
    ENDING_COUNT
};

// What the run did, composed by the run flow from what its steps returned.
struct CRunOutcome {
    RunEnding m_ending = ENDING_BEFORE_INSTALL;
    std::wstring m_strStop;                     // what follows "stopped": " at dialog 121: ...", ": another ..."
    std::wstring m_strRunKind;                  // "major upgrade", ...
    std::vector<std::wstring> m_replaced;       // products the install replaces
    std::vector<std::wstring> m_failedRemovals;
    std::vector<std::wstring> m_failedRemovalLogs;  // the installer logs those removals wrote
    std::vector<std::wstring> m_restartNeeded;      // removed, a restart finishes their removal
    std::vector<std::wstring> m_nothingRemoved;  // uninstall entries that name no uninstaller
    SInstallResult m_install;                   // what the installer did, once the run reached it
    std::vector<int> m_agreedDialogs;           // questions answered with Continue on the way
    int m_nPackageError = 0;                    // 1619 or 1620: what the package check found before the install
    std::wstring m_strPackageProblem;
    std::vector<std::wstring> m_removed;        // removed products and where their settings are kept
    int m_nSetupIniWarnings = 0;                // a plan's: the setup.ini warnings it wrote before the run
};

// The run ends so, unless an earlier step already ended it: the first ending
// set holds. `stop` is what follows "stopped" for the stops.
void SetEnding(CRunOutcome& outcome, RunEnding ending, const std::wstring& stop = std::wstring());

// Whether the run got through its strategy (a removal failed, or the
// installer was reached): then its recovery records go once the outcome is
// logged. A run stopped before keeps them: the saved flags may be their only copy.
bool StrategyDone(const CRunOutcome& outcome);

// "<registry path> <code>": how the outcome names a product.
std::wstring DescribeProduct(const CInstalledProduct& record);
// "<product> was removed, its settings are kept in <hives>\<key>": a removal
// before an install that then failed.
std::wstring DescribeRemoval(const CInstalledProduct& record);

// The outcome line of a real run or of a plan: its code and its words.
struct SOutcomeLine {
    int code = OUTCOME_FAILED;
    std::wstring words;
};
SOutcomeLine DescribeOutcome(const CRunOutcome& outcome, bool plan);

// "A {1}, B {2}"; "major upgrade, replacing A {1}" (the kind alone without replaced products).
std::wstring JoinProducts(const std::vector<std::wstring>& products);
std::wstring KindAndReplaced(const CRunOutcome& outcome);

// "major upgrade", ...; "several products installed" is added for the flag.
std::wstring RunKindName(unsigned int status);
// Where and why the two stops that need no refusal end the run.
std::wstring NewerVersionStop(const CProductInfoReg* products);
std::wstring PackageErrorStop();

// "Run outcome:<code> <words>", the last line of every run; returns what it wrote.
SOutcomeLine WriteRunOutcome(const CRunOutcome& outcome, bool plan);

}  // namespace oldscan
