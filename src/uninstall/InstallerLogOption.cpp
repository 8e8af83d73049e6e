/*
 * Prepares the msiexec log option in two steps: UsableInstallerLogPath swaps a path holding a
 * quotation mark for the default one, and InstallerLogOption, which does not check again, quotes
 * the result.
 */
#include "uninstall/InstallerLogOption.h"

#include "system/Log.h"
#include "system/Text.h"

namespace oldscan {

static bool CheckInstallerLogPath(const std::wstring& path)
{
    if (path.find(L'"') == std::wstring::npos) {
        return true;
    }
    WriteLog(L"Invalid msi log path:%s", path.c_str());
    return false;
}

std::wstring UsableInstallerLogPath(const std::wstring& path)
{
    return CheckInstallerLogPath(path) ? path : GetInstallerLogPath();
}

std::wstring InstallerLogOption(const std::wstring& path)
{
    if (path.empty()) {
        WriteLog(L"No installer log: no folder for it could be made");
        return std::wstring();
    }
    // The leading blank separates the option from whatever precedes it.
    return Format(L" /l*v \"%s\"", path.c_str());
}

}  // namespace oldscan
