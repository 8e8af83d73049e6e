#include "uninstall/UpdaterUnregistration.h"

#include "product/RegistryNames.h"
#include "system/Registry.h"
#include "system/Text.h"
#include "uninstall/UpdaterLibrary.h"

namespace oldscan {

const char* const ZUP_EXPORT_NAMES[ZUP_EXPORT_COUNT] = {
    "PlatformRegster",          "PlatformUnregister",      "GlobalGetSpeedLimit",
    "PlatformGetSpeedLimit",    "PlatformSetSpeedLimit",   "ProductInstall",
    "PlatformEnableUpgradeEx",  "PlatformIsUpgradeExEnabled", "ProductGetDownloadedPath",
    "ProductGetVersion",        "ProductUnregister",       "ProductInstallNoWait",
    "ProductUninstallNoWait",   "ProductRegister",         "PlatformSetInformation",
    "PlatfromIsNeverRemindMe",
};

static const wchar_t CURRENT_PLATFORM[] = L"QNAF00";

// Updater platforms that may be installed, in the order they are tried.
struct SPlatformFallback {
    const wchar_t* platformKey;
    bool needsCloudEnable;
    const wchar_t* platformName;
    const wchar_t* productName;
};

static const SPlatformFallback PLATFORM_FALLBACKS[] = {
    {L"QNAF00", false, L"QNAF00", L"SVR"},
    {L"QNAA00", true, L"QNAA00", L"QuillonPro"},
    {L"QNAB00", true, L"QNAB00", L""},
    {L"QNAC00", true, L"QNAC00", L"QuillonPro"},
    {L"QNAD00", false, L"QNAD00", L"SVR"},
    // The remote-server edition is unregistered under the current streamer's platform.
    {L"QNAE80", false, L"QNAF00", L"SVR"},
};

// Platforms whose uninstaller is called on behalf of the current streamer.
static const wchar_t* const LEGACY_PLATFORMS[] = {L"QNAB00", L"QNAD00", L"QNAC00", L"QNAA00", L"QNAE80"};

static CRegistry MachineRegistry()
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    return registry;
}

static std::wstring SettingsKeyFor(int serverType)
{
    if (serverType == SERVER_TYPE_BUSINESS) {
        CRegistry registry = MachineRegistry();
        const std::wstring business = MakerKeyPath(BUSINESS_SERVER_NAME);
        if (registry.KeyExists(business)) {
            return business;
        }
    }
    return MakerKeyPath(REMOTE_SERVER_NAME);
}

BOOL FindProductZUP(int serverType, std::wstring& platformName, std::wstring& productName)
{
    CRegistry settings = MachineRegistry();
    if (!settings.SetKey(SettingsKeyFor(serverType), FALSE)) {
        return FALSE;
    }
    platformName = settings.ReadString(L"ZUP_NAME");
    productName = settings.ReadString(L"ZUP_PRODUCT");
    if (!platformName.empty() && !productName.empty()) {
        return TRUE;
    }
    const bool cloudEnabled = settings.ReadDword(L"CloudEnable", 0) != 0;
    CRegistry platforms = MachineRegistry();
    for (const SPlatformFallback& row : PLATFORM_FALLBACKS) {
        if (row.needsCloudEnable && !cloudEnabled) {
            continue;
        }
        if (platforms.KeyExists(UpdaterPlatformKeyPath(row.platformKey))) {
            platformName = row.platformName;
            productName = row.productName;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL LoadZupApi(ZupApi& api, const std::wstring& libraryPath)
{
    // Only ever the updater's own copy: LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR takes
    // a fully qualified path only, so a relative path or a bare name, which
    // the search order could resolve to a planted DLL, is refused. The
    // library's own dependencies come from its folder and the system folder.
    UniqueModule module(::LoadLibraryExW(libraryPath.c_str(), nullptr,
                                         LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!module) {
        return FALSE;
    }
    FARPROC entries[ZUP_EXPORT_COUNT] = {};
    for (int index = 0; index < ZUP_EXPORT_COUNT; ++index) {
        entries[index] = ::GetProcAddress(module.Get(), ZUP_EXPORT_NAMES[index]);
        if (entries[index] == nullptr) {
            return FALSE;
        }
    }
    api.module = std::move(module);
    for (int index = 0; index < ZUP_EXPORT_COUNT; ++index) {
        api.entries[index] = entries[index];
    }
    return TRUE;
}

std::wstring UpdaterCallerName(const std::wstring& platformName, int serverType)
{
    if (serverType == SERVER_TYPE_REMOTE_SERVER) {
        return CURRENT_PLATFORM;
    }
    for (const wchar_t* legacy : LEGACY_PLATFORMS) {
        if (platformName == legacy) {
            return CURRENT_PLATFORM;
        }
    }
    return platformName;
}

static std::wstring ReadUpdaterInstallPath()
{
    CRegistry registry = MachineRegistry();
    if (!registry.SetKey(UpdaterKeyPath(), FALSE)) {
        return std::wstring();
    }
    return registry.ReadString(L"InstallPath");
}

static BOOL UnregisterThroughLibrary(const std::wstring& libraryPath, const std::wstring& platformName,
                                     const std::wstring& productName)
{
    std::unique_ptr<IUpdaterLibrary> library = UpdaterLibraryLoader().Load(libraryPath);
    if (!library) {
        ForceLog(L"..Load ZUP API failed");
        return FALSE;
    }
    ForceLog(L"..[UnInstallZUP] ProductUnregister...Name:%s Product:%s", platformName.c_str(), productName.c_str());
    library->ProductUnregister(platformName, productName);
    ForceLog(L"..[UnInstallZUP] PlatformUnregister...Name:%s", platformName.c_str());
    library->PlatformUnregister(platformName);
    return TRUE;
}

static BOOL RunUpdaterUninstaller(const std::wstring& installPath, const std::wstring& callerName)
{
    const std::wstring commandLine = Format(L"\"%s\\uninst.exe\" /S /Caller=%s", installPath.c_str(), callerName.c_str());
    ForceLog(L"..[UnInstallZUP] exec uninst ZUP");
    if (!RunProcessAndWait(commandLine)) {
        ForceLog(L"..exec uninst ZUP failed");
        return FALSE;
    }
    return TRUE;
}

BOOL CForceUninstall::UnInstallZUP()
{
    const std::wstring installPath = NormalizedFolder(ReadUpdaterInstallPath());
    if (installPath.empty()) {
        ForceLog(L"..get ZUP install path failed");
        return TRUE;
    }
    // Its library is loaded and its uninstaller run with our rights: only
    // from a folder of its own, and by a program path no quotation mark can
    // end early.
    if (!IsUsableFolder(installPath)) {
        ForceLog(L"..ZUP install path is not a usable folder (%s)", installPath.c_str());
        return TRUE;
    }
    const std::wstring libraryPath = installPath + L"\\ZUPAPI.dll";
    ForceLog(L"..[UnInstallZUP] Load ZUP API...(%s)", libraryPath.c_str());
    if (!UnregisterThroughLibrary(libraryPath, m_strZupName, m_strZupProduct)) {
        return TRUE;
    }
    if (!RunUpdaterUninstaller(installPath, UpdaterCallerName(m_strZupName, m_nServerType))) {
        return TRUE;
    }
    // The business edition runs the uninstaller once more, for its own platform name.
    if (m_nServerType == SERVER_TYPE_BUSINESS) {
        RunUpdaterUninstaller(installPath, m_strZupName);
    }
    return TRUE;
}

}  // namespace oldscan
