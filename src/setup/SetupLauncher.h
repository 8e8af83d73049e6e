// Installing the package: the msiexec command line chosen by the kind of run.
#pragma once

#include <string>

#include "system/ConsoleSession.h"

namespace oldscan {

class CProductInfoReg;

enum SetupInstallType {
    SETUP_NEW_INSTALL = 0,
    SETUP_UPGRADE = 1,
    SETUP_MINOR_UPGRADE = 2,
};

// What became of the installer: started or not, and its exit code.
struct SInstallResult {
    bool started = false;
    unsigned long exitCode = 0;
    std::wstring logPath;  // its verbose log; empty without one
};

// `consoleToken` is the run's answer to whether the console user's token can
// be had: with it, a silent install over an InstallShield product gets that
// user's environment and the service installed afterwards.
SInstallResult RunSetup(const std::wstring& extraProps, const std::wstring& userInfo, CProductInfoReg* products,
                        const std::wstring& productCode, int bSilent, ConsoleUserToken consoleToken,
                        int installType);

// "VXServerMode" of the installed remote server; 0 when missing.
unsigned long GetServerMode();

// The whole installer command line RunSetup starts: the base line of the
// install type, then CA_SERVERMODE (upgrades), CA_EXTPATH, the extra
// properties and USERINFO. `msiexecPath` is the installer program; the log
// path it names goes to `logPath` when given (empty: none).
std::wstring BuildSetupCommandLine(const std::wstring& msiexecPath, const std::wstring& extraProps,
                                   const std::wstring& userInfo, CProductInfoReg* products, int bSilent,
                                   int installType, std::wstring* logPath = nullptr);

// The system's own msiexec.exe, quoted: a bare "msiexec" would be looked for
// in the package folder first.
std::wstring GetSystemMsiexecPath();


}  // namespace oldscan
