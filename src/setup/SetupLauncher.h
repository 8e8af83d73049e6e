// Installing the package: the msiexec command line chosen by the kind of run.
#pragma once

#include <string>

namespace oldscan {

class CProductInfoReg;

enum SetupInstallType {
    SETUP_NEW_INSTALL = 0,
    SETUP_UPGRADE = 1,
    SETUP_MINOR_UPGRADE = 2,
};

void RunSetup(const std::wstring& extraProps, const std::wstring& userInfo, CProductInfoReg* products,
              const std::wstring& productCode, int bSilent, int installType);

// "VXServerMode" of the installed remote server; 0 when missing.
unsigned long GetServerMode();

}  // namespace oldscan
