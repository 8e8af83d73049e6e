// Placeholder until the install paths land: they do nothing yet.
#include "setup/SetupLauncher.h"
#include "setup/UpgradeStrategies.h"

namespace oldscan {

// The parameters have no names because no body reads them. Their types must stay equal to the
// declarations callers use: a changed type would define another overload and leave the declared
// function without a body at link time.
void RunSetup(const std::wstring&, const std::wstring&, CProductInfoReg*, const std::wstring&, int, int) {}
unsigned long GetServerMode() { return 0; }
void DoDiffProductInstall(CProductInfoReg*, const std::wstring&, int, const std::wstring&, const std::wstring&) {}
void DoMinorUpgrade(CProductInfoReg*, const std::wstring&, int, const std::wstring&, const std::wstring&) {}
void DoMajorUpgrade(CProductInfoReg*, const std::wstring&, int, const std::wstring&, const std::wstring&) {}
void DoCompatibleUpgrade(CProductInfoReg*, const std::wstring&, int, const std::wstring&, const std::wstring&) {}

}  // namespace oldscan
