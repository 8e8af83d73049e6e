// A plan's processes: a program that the launcher would find is not started
// but named ("would start ..."), and answers as if it had done its work: it
// ends at once with exit code 0, leaves no child, and the keys it is expected
// to remove are gone from the plan's registry. A program the launcher would
// not find fails to start as it would in the real run, unless an earlier
// planned program would have put it in place.
#pragma once

#include <set>

#include "system/PlanRegistry.h"
#include "system/ProcessControl.h"

namespace oldscan {

class CPlanProcesses final : public IProcessControl {
public:
    explicit CPlanProcesses(CPlanRegistry& registry) : m_registry(registry) {}

    std::unique_ptr<IStartedProcess> Start(const SProgramCommand& program, const std::wstring& workingFolder,
                                           WORD showWindow, ProcessEnvironment environment,
                                           const std::wstring& tempFolder, const ExpectedWork& work) override;
    bool Snapshot(std::vector<SProcessEntry>& processes) override;
    ProcessStart StartOf(DWORD processId, FILETIME& created) override;

private:
    CPlanRegistry& m_registry;
    std::set<std::wstring> m_createdFiles;  // upper case
    // Of the planned programs' work: what lies below them is not known.
    std::vector<std::wstring> m_unknownFolders;
};

}  // namespace oldscan
