/*
 * Removes an installed server edition by force and installs the service of one edition. Both jobs
 * first have SetProductInfo gather the facts about the product from its uninstall entry and its
 * Installer registration into the context's members. The steps after it build their paths and
 * command lines from those members, so nothing may run before the lookup has succeeded.
 * m_bProductInfoSet keeps that outcome, which spares ForceInstallService a second lookup.
 */
#include "uninstall/ForceUninstall.h"

#include "product/RegistryNames.h"
#include "system/Folders.h"
#include "system/MsiDatabase.h"
#include "system/Registry.h"
#include "system/Text.h"
#include "uninstall/InstallerRegistration.h"
#include "uninstall/ProgramFiles.h"
#include "uninstall/UpdaterUnregistration.h"

namespace oldscan {

static const wchar_t CERTIFICATE_UTILITY[] = L"VXSelfSignCertUtil.exe";

// Stops at the first stage whose failure counts; what earlier stages removed is not put back. The
// service program has to run before RemoveProgramFiles, since it lies in the server folder that is
// deleted there. UnInstallZUP and RemoveShortcut have no say in the result.
BOOL CForceUninstall::ForceUninstall(const std::wstring& productCode, int serverType)
{
    ForceLog(L"ForceUninstall - VXS:%d GUID:%s", serverType, productCode.c_str());

    ForceLog(L"ForceUninstall - SetProductInfo...");
    m_bProductInfoSet = SetProductInfo(productCode, serverType, TRUE);
    if (!m_bProductInfoSet) {
        ForceLog(L"ForceUninstall - SetProductInfo failed");
        return FALSE;
    }
    ForceLog(L"ForceUninstall - TerminateProcess...");
    if (!TerminateProcess()) {
        ForceLog(L"ForceUninstall - TerminateProcess failed");
        return FALSE;
    }
    ForceLog(L"ForceUninstall - Uninstall ZUP...");
    UnInstallZUP();

    ForceLog(L"ForceUninstall - RemoveRegistry...");
    if (!RemoveRegistry(serverType)) {
        ForceLog(L"ForceUninstall - RemoveRegistry failed");
        return FALSE;
    }
    ForceLog(L"ForceUninstall - RemoveProgramFiles...");
    if (!RemoveProgramFiles()) {
        ForceLog(L"ForceUninstall - RemoveProgramFiles failed");
        return FALSE;
    }
    ForceLog(L"ForceUninstall - RemoveShortcut...");
    RemoveShortcut();
    return TRUE;
}

// The order matters: the code is stored first because the uninstall entry's path and
// FindProductSID both use it, and the display name read from the entry is what FindProductSID
// falls back on when the code has no registration.
BOOL CForceUninstall::SetProductInfo(const std::wstring& productCode, int serverType, BOOL bWithUpdaterNames)
{
    // RemoveRegistry uses the type as an index into SERVER_TABLE, so it must lie between 0 and
    // SERVER_TYPE_COUNT - 1. A refused call leaves the members as they were.
    if (serverType < 0 || serverType >= SERVER_TYPE_COUNT || productCode.empty()) {
        return FALSE;
    }
    m_nServerType = serverType;
    m_strProductCode = ToUpper(productCode);

    BOOL result = ReadUninstallEntry();
    // Asked even when the entry could not be read, so that the log always
    // reports the lookup.
    const BOOL sidFound = FindProductSID(*this, m_strDisplayName);
    result = result && sidFound;
    // The logged value is the combined result: it is 0 after an unreadable entry even when the
    // registration was found.
    ForceLog(L"SetProductInfo - FindProductSID bRC:%d", result);
    // ForceInstallService passes FALSE, so missing updater names cannot fail a service install.
    if (bWithUpdaterNames) {
        const BOOL namesFound = FindProductZUP(m_nServerType, m_strZupName, m_strZupProduct);
        result = result && namesFound;
        ForceLog(L"SetProductInfo - FindProductZUP bRC:%d", result);
    }
    return result;
}

// The quotes keep a location with blanks in one piece: C:\My App, Srv, a.exe and -x give "C:\My
// App\Srv\a.exe" -x.
static std::wstring ServerProgramCommandLine(const std::wstring& installLocation, const wchar_t* folder,
                                     const std::wstring& executable, const std::wstring& argument)
{
    return Format(L"\"%s\\%s\\%s\" %s", installLocation.c_str(), folder, executable.c_str(), argument.c_str());
}

SExpectedWork InstalledPackageWork(const std::wstring& productCode, const std::wstring& packagePath)
{
    const SPackageProperties package = ReadPackageProperties(packagePath);
    const SRegKey entry{HKEY_LOCAL_MACHINE, FALSE, UninstallEntryPath(ToUpper(productCode))};
    // Same path and view as FindProductSID opens, so that its search by product code meets the
    // expected registration.
    const SRegKey registration{HKEY_LOCAL_MACHINE, UseInstallerView64(), InstallerProductKeyPath(productCode)};
    const SPackageLayout layout = ReadPackageLayout(packagePath);
    SExpectedWork work;
    work.writtenValues.push_back(SExpectedValue{entry, L"DisplayName", package.productName});
    work.writtenValues.push_back(SExpectedValue{entry, L"InstallLocation", layout.installLocation});
    work.writtenValues.push_back(SExpectedValue{registration, L"ProductName", package.productName});
    work.createdFiles = layout.files;
    work.unknownFolders = layout.unknownFolders;
    return work;
}

BOOL CForceUninstall::ReadUninstallEntry()
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    if (!registry.SetKey(UninstallEntryPath(m_strProductCode), FALSE)) {
        ForceLog(L"SetProductInfo - SetKey failed");
        return FALSE;
    }
    // Both values must exist before either member is assigned, so a half-written entry changes
    // neither.
    if (!registry.ValueExists(L"DisplayName") || !registry.ValueExists(L"InstallLocation")) {
        return FALSE;
    }
    m_strDisplayName = registry.ReadString(L"DisplayName");
    m_strInstallLocation = NormalizedFolder(registry.ReadString(L"InstallLocation"));
    // The server folder below it is deleted and its programs are run: an
    // empty or relative location would name a folder of the current drive or
    // directory instead.
    if (!IsFullPath(m_strInstallLocation + L"\\")) {
        ForceLog(L"SetProductInfo - InstallLocation is not an absolute path (%s)", m_strInstallLocation.c_str());
        return FALSE;
    }
    // A quotation mark would end the quoted program path of the service's
    // command line and start another program; "." or ".." would lead out of
    // the product's folder.
    if (!IsUsableFolder(m_strInstallLocation)) {
        ForceLog(L"SetProductInfo - InstallLocation is not a usable folder (%s)", m_strInstallLocation.c_str());
        return FALSE;
    }
    return TRUE;
}

// The -u call depends on the -x call: when the first cannot be run, the second is not tried and
// the uninstall ends before anything is deleted.
BOOL CForceUninstall::TerminateProcess()
{
    const std::wstring service = ServerInfo().serviceExecutable;
    if (ExecuteProcess(L"-x", service) != EXECUTE_STARTED) {
        return FALSE;
    }
    return ExecuteProcess(L"-u", service) == EXECUTE_STARTED;
}

BOOL CForceUninstall::RemoveRegistry(int serverType)
{
    // Every removal runs whatever the others gave.
    BOOL result = RemoveUserData(*this);
    // The call stands to the left of && on purpose: with result first, an earlier FALSE would skip
    // this removal.
    result = RemoveInstallerFolders(*this) && result;
    result = RemoveInstallerProducts(*this) && result;
    result = RemoveUninstallEntries(*this) && result;
    // Settings are deleted for the remote server type alone, in the machine's and the current
    // user's hive. Without a settings name there is no key of its own to name.
    if (serverType == SERVER_TYPE_REMOTE_SERVER && SERVER_TABLE[serverType].settingsName != nullptr) {
        const std::wstring settingsKey = MakerKeyPath(SERVER_TABLE[serverType].settingsName);
        result = DeleteKeyTree(settingsKey, HKEY_LOCAL_MACHINE, FALSE) && result;
        result = DeleteKeyTree(settingsKey, HKEY_CURRENT_USER, FALSE) && result;
    }
    return result;
}

int CForceUninstall::ExecuteProcess(const std::wstring& argument, const std::wstring& executable)
{
    const std::wstring commandLine =
        ServerProgramCommandLine(m_strInstallLocation, ServerInfo().folder, executable, argument);
    if (!RunProcessAndWait(commandLine)) {
        ForceLog(L"ExecuteProcess - [%s] failed!", commandLine.c_str());
        return EXECUTE_NOT_STARTED;
    }
    ForceLog(L"ExecuteProcess - ok [%s] ", commandLine.c_str());
    return EXECUTE_STARTED;
}

// With product info already in the context, productCode is only logged, and the stored server type
// and location choose the programs. A failed lookup leaves the flag FALSE, so a later call looks
// again.
BOOL CForceUninstall::ForceInstallService(const std::wstring& productCode)
{
    ForceLog(L"ExecuteProcess - VXS:%d GUID:%s", SERVER_TYPE_SERVICE_INSTALL, productCode.c_str());
    if (!m_bProductInfoSet) {
        if (!SetProductInfo(productCode, SERVER_TYPE_SERVICE_INSTALL, FALSE)) {
            return FALSE;
        }
        m_bProductInfoSet = TRUE;
    }
    // The certificate utility's outcome does not decide the service install.
    ExecuteProcess(L"-g", CERTIFICATE_UTILITY);
    const std::wstring service = ServerInfo().serviceExecutable;
    if (ExecuteProcess(L"-i", service) != EXECUTE_STARTED) {
        return FALSE;
    }
    return ExecuteProcess(L"-r", service) == EXECUTE_STARTED;
}

}  // namespace oldscan
