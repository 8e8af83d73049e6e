// The software updater's library as the forced removal uses it: loaded from
// its full path, then two calls. In a plan the load and the calls are named
// ("would load ...", "would call ...") and not made. The entry installs the
// one of the run before any step runs.
#pragma once

#include <memory>
#include <string>

namespace oldscan {

class IUpdaterLibrary {
public:
    virtual ~IUpdaterLibrary() = default;
    virtual void ProductUnregister(const std::wstring& platformName, const std::wstring& productName) = 0;
    virtual void PlatformUnregister(const std::wstring& platformName) = 0;
};

class IUpdaterLibraryLoader {
public:
    virtual ~IUpdaterLibraryLoader() = default;
    // Null when it cannot be loaded with all its exports.
    virtual std::unique_ptr<IUpdaterLibrary> Load(const std::wstring& libraryPath) = 0;
};

IUpdaterLibraryLoader& UpdaterLibraryLoader();
// The plan's loader; it loads nothing, and a library whose file exists "loads".
IUpdaterLibraryLoader& PlanUpdaterLibraryLoader();
// Installed by the entry once, before any step runs; null puts the real one back.
void InstallUpdaterLibraryLoader(IUpdaterLibraryLoader* loader);

}  // namespace oldscan
