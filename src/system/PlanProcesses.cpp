/*
 * Start turns the launch of a program into a log line plus the effects its caller expects of it.
 * Removed keys and written values go into the shared CPlanRegistry, while created files and
 * unknown folders are remembered here. What is remembered decides whether a later program that the
 * lookup did not find may still start, so calls must come in the order of the run. The process
 * handed back has already ended, which is why Wait returns at once and Snapshot yields an empty
 * list.
 */
#include "system/PlanProcesses.h"

#include <algorithm>

#include "system/Log.h"
#include "system/ProgramPath.h"
#include "system/Text.h"

namespace oldscan {

namespace {

class CPlannedProcess final : public IStartedProcess {
public:
    // The creation time is fixed here, so repeated calls of CreationTime give the same answer.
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

std::wstring JoinFolders(const std::vector<std::wstring>& folders)
{
    std::wstring joined;
    for (const std::wstring& folder : folders) {
        joined += (joined.empty() ? L"" : L", ") + folder;
    }
    return joined;
}

}  // namespace

std::unique_ptr<IStartedProcess> CPlanProcesses::Start(const SProgramCommand& program,
                                                       const std::wstring& workingFolder, WORD,
                                                       ProcessEnvironment environment, const std::wstring&,
                                                       const ExpectedWork& expected)
{
    // Only PROGRAM_NOT_FOUND can be made good by earlier planned work; any other result but
    // PROGRAM_FOUND fails below. The lookup ignores case but otherwise needs the same spelling of
    // the path as in createdFiles.
    const bool planned = program.lookup == PROGRAM_NOT_FOUND && m_createdFiles.count(ToUpper(program.program)) != 0;
    // A planned install may have put it there: whether it did, only the
    // install knows, so the plan foresees no failure.
    const bool unknown = program.lookup == PROGRAM_NOT_FOUND && !planned && !m_unknownFolders.empty();
    if (program.lookup != PROGRAM_FOUND && !planned && !unknown) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const std::wstring unplaced =
        unknown ? Format(L" (if a planned install puts it there: the plan cannot know where it puts what it "
                         L"installs below %s)",
                         JoinFolders(m_unknownFolders).c_str())
                : std::wstring();
    // A program not found is named by its command line as given.
    const std::wstring& commandLine = program.lookup == PROGRAM_FOUND ? program.commandLine : program.given;
    WriteLog(L"would start %s%s, in %s%s", commandLine.c_str(),
             environment == PROCESS_USER_ENVIRONMENT
                 ? L" with the machine's environment and the logged-on user's profile folders"
                 : L"",
             workingFolder.c_str(), unplaced.c_str());
    // An empty std::function throws when called, so a caller without expectations gets an empty
    // SExpectedWork, which changes nothing.
    const SExpectedWork work = expected ? expected() : SExpectedWork();
    // Keys go before values are written: a value expected below a removed key then survives,
    // because PutQuietly creates the key anew.
    for (const SRegKey& key : work.removedKeys) {
        m_registry.RemoveQuietly(key);
    }
    for (const SExpectedValue& value : work.writtenValues) {
        m_registry.PutQuietly(value.key, value.name, value.text);
    }
    for (const std::wstring& file : work.createdFiles) {
        m_createdFiles.insert(ToUpper(file));
    }
    for (const std::wstring& folder : work.unknownFolders) {
        // The list keeps the order of first mention and holds each spelling once, as the log line
        // above prints it whole.
        if (std::find(m_unknownFolders.begin(), m_unknownFolders.end(), folder) == m_unknownFolders.end()) {
            m_unknownFolders.push_back(folder);
        }
    }
    return std::unique_ptr<IStartedProcess>(new CPlannedProcess);
}

bool CPlanProcesses::Snapshot(std::vector<SProcessEntry>& processes)
{
    // A planned program has ended, and its children with it.
    processes.clear();
    return true;
}

ProcessStart CPlanProcesses::StartOf(DWORD, FILETIME&)
{
    // Only processes of a snapshot are asked, and a plan's has none.
    return PROCESS_START_ENDED;
}

}  // namespace oldscan
