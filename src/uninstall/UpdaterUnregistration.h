// Taking a product out of the maker's software updater before it is removed
// by force: finding its platform and product names, and calling the updater's
// library and uninstaller.
#pragma once

#include <windows.h>

#include <string>

#include "system/Handles.h"
#include "uninstall/ForceContext.h"

namespace oldscan {

// The library's exports, in the order they are resolved.
enum ZupExport {
    ZUP_PLATFORM_REGSTER,
    ZUP_PLATFORM_UNREGISTER,
    ZUP_GLOBAL_GET_SPEED_LIMIT,
    ZUP_PLATFORM_GET_SPEED_LIMIT,
    ZUP_PLATFORM_SET_SPEED_LIMIT,
    ZUP_PRODUCT_INSTALL,
    ZUP_PLATFORM_ENABLE_UPGRADE_EX,
    ZUP_PLATFORM_IS_UPGRADE_EX_ENABLED,
    ZUP_PRODUCT_GET_DOWNLOADED_PATH,
    ZUP_PRODUCT_GET_VERSION,
    ZUP_PRODUCT_UNREGISTER,
    ZUP_PRODUCT_INSTALL_NO_WAIT,
    ZUP_PRODUCT_UNINSTALL_NO_WAIT,
    ZUP_PRODUCT_REGISTER,
    ZUP_PLATFORM_SET_INFORMATION,
    ZUP_PLATFORM_IS_NEVER_REMIND_ME,
    ZUP_EXPORT_COUNT
};

extern const char* const ZUP_EXPORT_NAMES[ZUP_EXPORT_COUNT];

// The two that are called; their results mean nothing to us.
using ZupProductUnregisterFn = DWORD(WINAPI*)(LPCWSTR platformName, LPCWSTR productName);
using ZupPlatformUnregisterFn = DWORD(WINAPI*)(LPCWSTR platformName);

// "ZUPAPI.dll" loaded, with all its entry points; unloaded with the record.
struct ZupApi {
    UniqueModule module;
    FARPROC entries[ZUP_EXPORT_COUNT] = {};
};

// Loads the library from its full path (a relative path or a bare name is
// refused) and resolves all sixteen exports; FALSE, with nothing left loaded,
// when any is missing.
BOOL LoadZupApi(ZupApi& api, const std::wstring& libraryPath);

// The product's updater platform and product names: from its settings key,
// else from the updater platforms installed on the machine.
BOOL FindProductZUP(int serverType, std::wstring& platformName, std::wstring& productName);

// The caller name the updater's uninstaller is given for a platform.
std::wstring UpdaterCallerName(const std::wstring& platformName, int serverType);

}  // namespace oldscan
