// TEMPORARY, until the forced-removal context (src/uninstall/ForceUninstall.h)
// is merged: the one member the setup launcher calls. Delete with
// TemporaryPeers.cpp after that merge.
#pragma once

#include <string>

namespace oldscan {

class CForceUninstall {
public:
    int ForceInstallService(const std::wstring& productCode);
};

}  // namespace oldscan
