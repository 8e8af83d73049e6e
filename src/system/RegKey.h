// A registry key as the run names it: the registry seam's operations take
// one (system/RegistryBackend.h), and so does what a started program is
// expected to leave behind (system/ProcessControl.h).
#pragma once

#include <windows.h>

#include <string>

namespace oldscan {

// A root of HKEY_CURRENT_USER stands for the logged-on user's hive (the
// program may run elevated under another account).
struct SRegKey {
    HKEY root = nullptr;
    BOOL view64 = FALSE;
    std::wstring path;
};

}  // namespace oldscan
