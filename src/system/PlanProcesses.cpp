#include "system/PlanProcesses.h"

#include "system/Log.h"
#include "system/ProgramPath.h"
#include "system/Text.h"

namespace oldscan {

namespace {

class CPlannedProcess final : public IStartedProcess {
public:
    CPlannedProcess() { ::GetSystemTimeAsFileTime(&m_created); }

    DWORD Id() const override { return 0; }
    bool CreationTime(FILETIME& created) const override
    {
        created = m_created;
        return true;
    }
    void Wait() override {}
    bool ExitCode(DWORD& code) const override
    {
        code = 0;
        return true;
    }

private:
    FILETIME m_created = {};
};

}  // namespace

std::unique_ptr<IStartedProcess> CPlanProcesses::Start(const std::wstring& commandLine,
                                                       const std::wstring& workingFolder, WORD,
                                                       ProcessEnvironment environment, const std::wstring&,
                                                       const ExpectedWork& expected)
{
    SProgramCommand program = ResolveProgramCommand(commandLine);
    if (program.lookup == PROGRAM_NOT_FOUND && m_createdFiles.count(ToUpper(program.program)) != 0) {
        program.commandLine = commandLine;
    } else if (program.lookup != PROGRAM_FOUND) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    WriteLog(L"would start %s%s, in %s", program.commandLine.c_str(),
             environment == PROCESS_USER_ENVIRONMENT ? L" with the machine's environment and the logged-on user's profile folders" : L"",
             workingFolder.c_str());
    const SExpectedWork work = expected ? expected() : SExpectedWork();
    for (const SRegKey& key : work.removedKeys) {
        m_registry.RemoveQuietly(key);
    }
    for (const SExpectedValue& value : work.writtenValues) {
        m_registry.PutQuietly(value.key, value.name, value.text);
    }
    for (const std::wstring& file : work.createdFiles) {
        m_createdFiles.insert(ToUpper(file));
    }
    return std::unique_ptr<IStartedProcess>(new CPlannedProcess);
}

bool CPlanProcesses::Snapshot(std::vector<SProcessEntry>& processes)
{
    // A planned program has ended, and its children with it.
    processes.clear();
    return true;
}

}  // namespace oldscan
