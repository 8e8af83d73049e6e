/*
 * Switches the process-wide effects over to the plan's versions for as long as a CRunEffects
 * lives. For a real run nothing is installed and both constructor and destructor return at once.
 */
#include "app/RunEffects.h"

#include "system/Log.h"
#include "system/NamedMutex.h"
#include "system/PlanFileSystem.h"
#include "system/PlanProcesses.h"
#include "system/PlanRegistry.h"
#include "ui/Dialogs.h"
#include "uninstall/UpdaterLibrary.h"

namespace oldscan {

struct CRunEffects::PlanSet {
    PlanSet() : registry(RealRegistryBackend()), files(RealFileSystem()), processes(registry) {}

    // Must stay declared before `processes`, which is built from it: members are initialised in
    // declaration order.
    CPlanRegistry registry;
    CPlanFileSystem files;
    CPlanProcesses processes;
};

CRunEffects::CRunEffects(bool plan)
{
    if (!plan) {
        return;
    }
    m_plan.reset(new PlanSet);
    SetLogPrefix(L"Plan: ");
    InstallRegistryBackend(&m_plan->registry);
    InstallFileSystem(&m_plan->files);
    InstallProcessControl(&m_plan->processes);
    InstallUpdaterLibraryLoader(&PlanUpdaterLibraryLoader());
    InstallDialogs(&PlannedDialogs());
    InstallWaits(&PlanWaits());
}

CRunEffects::~CRunEffects()
{
    if (!m_plan) {
        return;
    }
    // The installed pointers into m_plan are withdrawn here, before the member's own destruction
    // frees the set.
    InstallWaits(nullptr);
    InstallDialogs(nullptr);
    InstallUpdaterLibraryLoader(nullptr);
    InstallProcessControl(nullptr);
    InstallFileSystem(nullptr);
    InstallRegistryBackend(nullptr);
    SetLogPrefix(std::wstring());
}

}  // namespace oldscan
