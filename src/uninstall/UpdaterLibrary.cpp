/*
 * Gives the forced removal its two updater calls behind a pair of interfaces: one implementation
 * loads the DLL and calls into it, the other only logs what it would do. A step asks
 * UpdaterLibraryLoader() for the loader in force and uses the library object its Load returns. The
 * loader in force is a pointer of this file, the real one until InstallUpdaterLibraryLoader
 * changes it.
 */
#include "uninstall/UpdaterLibrary.h"

#include "system/Log.h"
#include "system/Folders.h"
#include "uninstall/UpdaterUnregistration.h"

namespace oldscan {

namespace {

// The caller must pass the function type that belongs to `which`; the cast accepts a wrong pair
// without complaint.
template <typename F>
F Entry(const ZupApi& api, ZupExport which)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(api.entries[which]));
}

class CLoadedUpdaterLibrary final : public IUpdaterLibrary {
public:
    void ProductUnregister(const std::wstring& platformName, const std::wstring& productName) override
    {
        Entry<ZupProductUnregisterFn>(m_api, ZUP_PRODUCT_UNREGISTER)(platformName.c_str(), productName.c_str());
    }
    void PlatformUnregister(const std::wstring& platformName) override
    {
        Entry<ZupPlatformUnregisterFn>(m_api, ZUP_PLATFORM_UNREGISTER)(platformName.c_str());
    }

    // Holds the module handle, so the entry points stay callable as long as this object lives.
    ZupApi m_api;
};

class CRealLoader final : public IUpdaterLibraryLoader {
public:
    std::unique_ptr<IUpdaterLibrary> Load(const std::wstring& libraryPath) override
    {
        std::unique_ptr<CLoadedUpdaterLibrary> library(new CLoadedUpdaterLibrary);
        // LoadZupApi fills m_api only once every export is resolved, so no half-filled object gets
        // out of here.
        if (!LoadZupApi(library->m_api, libraryPath)) {
            return nullptr;
        }
        return library;
    }
};

class CPlannedUpdaterLibrary final : public IUpdaterLibrary {
public:
    void ProductUnregister(const std::wstring& platformName, const std::wstring& productName) override
    {
        WriteLog(L"would call ProductUnregister(\"%s\", \"%s\")", platformName.c_str(), productName.c_str());
    }
    void PlatformUnregister(const std::wstring& platformName) override
    {
        WriteLog(L"would call PlatformUnregister(\"%s\")", platformName.c_str());
    }
};

class CPlanLoader final : public IUpdaterLibraryLoader {
public:
    std::unique_ptr<IUpdaterLibrary> Load(const std::wstring& libraryPath) override
    {
        // Loading would run the library's own code: only its file is looked for.
        if (!PathExists(libraryPath)) {
            return nullptr;
        }
        WriteLog(L"would load %s", libraryPath.c_str());
        return std::unique_ptr<IUpdaterLibrary>(new CPlannedUpdaterLibrary);
    }
};

CRealLoader g_realLoader;
CPlanLoader g_planLoader;
IUpdaterLibraryLoader* g_loader = &g_realLoader;

}  // namespace

IUpdaterLibraryLoader& UpdaterLibraryLoader()
{
    return *g_loader;
}

IUpdaterLibraryLoader& PlanUpdaterLibraryLoader()
{
    return g_planLoader;
}

void InstallUpdaterLibraryLoader(IUpdaterLibraryLoader* loader)
{
    // The pointer is borrowed: the loader must outlive its use here.
    g_loader = loader != nullptr ? loader : &g_realLoader;
}

}  // namespace oldscan
