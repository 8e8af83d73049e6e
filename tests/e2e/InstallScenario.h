// End-to-end scenarios of the install side: the release Oldscan.exe run from
// a package folder in a fresh prefix, over real installs of the wixl packages.
// A scenario is a table row: what is installed and set before, setup.ini, the
// command line, how the dialogs are answered, and what must hold afterwards.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Scenario.h"
#include "test/PackageCodes.h"

namespace oldscan {
namespace test {

// The package most scenarios install.
const TestPackage* const STREAMER = &PACKAGE_STREAMER30;

struct TraceExpectation {
    const TestPackage* package;
    const wchar_t* property;  // as the package records it: "-" absent, "-<value>"
    const wchar_t* value;
};

struct CompatibleEntry {
    const TestPackage* product;
    std::wstring regBackTo;
    int forceQneMode = 0;
};

struct InstallScenario {
    std::vector<const TestPackage*> installedBefore;  // installed with msiexec, in this order
    std::function<void()> arrange;                     // more registry and files before the run

    // setup.ini: the package and the REGKEYPATH values (with ",1" where wanted).
    const TestPackage* package = nullptr;
    std::wstring packageUpgradeCode;  // replaces the package's own UPGRADEID when set
    std::wstring packageProductCode;  // replaces the package's own PRODUCTID when set
    const TestPackage* packageFile = nullptr;  // the folder's setup.msi when not the package's own
    std::vector<std::wstring> regKeyPaths;
    std::vector<CompatibleEntry> compatibles;
    std::string responseFile;  // "uninst.iss" of the package folder, when not empty

    std::wstring arguments;
    DWORD exitCode = 0;  // what the run exits with: 0, or with -E the outcome code
    bool refuseConsoleToken = false;
    int answerButton = IDOK;             // pressed on every dialog that appears
    bool closeFromTitleBar = false;      // instead, every dialog is closed from its title bar
    std::vector<int> dialogsExpected;    // 102, 118, 121 in the order they appear

    std::vector<std::wstring> logInOrder;
    std::vector<std::wstring> logAbsent;
    std::vector<const TestPackage*> installedAfter;
    std::vector<const TestPackage*> absentAfter;
    std::vector<TraceExpectation> traces;
    std::function<void()> verify;  // registry and files after the run
};

// Runs the scenario and checks every expectation of it with gtest.
void RunInstallScenario(const InstallScenario& scenario);

// The two halves of it: everything before the run (fixture installs, arrange,
// the package folder, the log removed), then the run and its checks.
void PrepareInstallScenario(const InstallScenario& scenario);
void RunPreparedScenario(const InstallScenario& scenario);

// The package folder of the last scenario run.
std::wstring ScenarioPackageFolder();


}  // namespace test
}  // namespace oldscan
