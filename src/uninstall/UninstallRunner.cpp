#include "uninstall/UninstallRunner.h"

#include <windows.h>

#include <set>
#include <vector>

#include "system/Log.h"
#include "product/InstalledProduct.h"
#include "product/ProductCode.h"
#include "product/RegistryNames.h"
#include "system/Folders.h"
#include "system/FileSystem.h"
#include "system/NamedMutex.h"
#include "system/ProcessControl.h"
#include "system/ProgramPath.h"
#include "system/Registry.h"
#include "system/SafeFile.h"
#include "system/Text.h"
#include "uninstall/ForceUninstall.h"
#include "uninstall/InstallerLogOption.h"
#include "uninstall/ProductIdTransfer.h"
#include "uninstall/ResponseFile.h"

namespace oldscan {

static const wchar_t BUSINESS_PRODUCT_CODE[] = L"{F1C82B47-9D3A-4E60-85B7-A6E0C4D21F9E}";
static const DWORD CHILD_POLL_MS = 1000;
static const DWORD MSI_RESTART_REQUIRED = 3010;
static const DWORD MSI_RESTART_INITIATED = 1641;
static const size_t LOG_NAME_CODE_LIMIT = 38;

// The business edition whose code is also the remote server's PRODUCTID
// keeps its settings under the remote server key (server type 2).
static int GetForcedServerType(const CInstalledProduct& record)
{
    if ((record.m_nUpdateStat & UPDATE_COMPATIBLE) == 0) {
        return 0;
    }
    if (record.m_strUninstallCode != BUSINESS_PRODUCT_CODE) {
        return 1;
    }
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    if (registry.SetKey(MakerKeyPath(REMOTE_SERVER_NAME), FALSE) &&
        registry.ReadString(L"PRODUCTID") == record.m_strUninstallCode) {
        return 2;
    }
    return 1;
}

static int ChooseServerType(const CInstalledProduct& record)
{
    const int serverType = GetForcedServerType(record);
    WriteLog(serverType == 0 ? L"Force uninstall ZQ9" : L"Force uninstall ZB7");
    return serverType;
}

static int RunForcedUninstall(const CInstalledProduct& record)
{
    const int serverType = ChooseServerType(record);
    CForceUninstall context;
    return context.ForceUninstall(record.m_strUninstallCode, serverType) ? 1 : 0;
}

// The code as it goes into a file name: a code in braces, or only letters,
// digits, dashes and braces of whatever the registry held.
static std::wstring LogNameCode(const std::wstring& uninstallCode)
{
    const std::wstring code = WithBraces(uninstallCode);
    if (IsBracedCode(code)) {
        return ToUpper(code);
    }
    std::wstring name;
    for (wchar_t c : code.substr(0, LOG_NAME_CODE_LIMIT)) {
        const bool plain = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                           c == L'-' || c == L'{' || c == L'}';
        name += plain ? c : L'_';
    }
    return name.empty() ? std::wstring(L"product") : name;
}

std::wstring RemovalLogPath(const std::wstring& installLogPath, const std::wstring& uninstallCode)
{
    if (installLogPath.empty()) {
        return std::wstring();
    }
    const size_t separator = installLogPath.find_last_of(L"\\/");
    const size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    const size_t dot = installLogPath.find(L'.', nameStart);
    const std::wstring tag = L"." + LogNameCode(uninstallCode);
    if (dot == std::wstring::npos) {
        return installLogPath + tag;
    }
    return installLogPath.substr(0, dot) + tag + installLogPath.substr(dot);
}

// Never a restart: a quiet removal restarts the machine itself when files
// are in use, in the middle of the run and of the user's work. The removal's
// log goes beside the install's, which falls back to the default one where
// the option cannot be used.
static std::wstring MsiUninstallCommand(const CInstalledProduct& record, int bSilent, std::wstring* logPath)
{
    const std::wstring command = record.m_strUninstallString + (bSilent ? L" /norestart /qn" : L" /norestart");
    const std::wstring path = RemovalLogPath(UsableInstallerLogPath(record.m_strLogPath), record.m_strUninstallCode);
    const std::wstring option = InstallerLogOption(path);
    if (option.empty()) {
        return command;
    }
    if (!IsBracedCode(WithBraces(record.m_strUninstallCode))) {
        WriteLog(L"Uninstall code %s is not a code: its removal log is %s", record.m_strUninstallCode.c_str(),
                 path.c_str());
    }
    *logPath = path;
    return command + option;
}

static void RestoreResponseFile(bool afterFailedRewrite)
{
    const std::wstring rewritten = InCurrentFolder(RESPONSE_FILE);
    // A rewrite that failed early may have left no file to delete; after an
    // uninstaller ran, a missing copy is worth its line.
    const bool nothingWritten = afterFailedRewrite && !PathExists(rewritten);
    if (!nothingWritten && !FileSystem().DeletePlain(rewritten)) {
        WriteLog(L"DeleteFile transfered file error");
    }
    if (IsRefusedResponseFile(RESPONSE_BACKUP) || !RenameSetupfile(RESPONSE_BACKUP, RESPONSE_FILE)) {
        WriteLog(L"RenameSetupfile to setup.iss failed");
    }
}

static std::wstring SilentInstallShieldCommandLine(const std::wstring& uninstallString, const std::wstring& folder)
{
    return Format(L"%s -s -f1\"%s\\%s\"", uninstallString.c_str(), folder.c_str(), RESPONSE_FILE);
}

// Sets the package's response file aside and writes the product's copy in
// its place; empty when either step failed.
static std::wstring SilentInstallShieldCommand(const CInstalledProduct& record, const std::wstring& productCode)
{
    // Anything but a plain file is neither moved nor read: it fails as an
    // unreadable one does.
    if (IsRefusedResponseFile(RESPONSE_FILE)) {
        WriteLog(L"TransProductID Open file error!");
        WriteLog(L"TransProductID failed");
        return std::wstring();
    }
    if (!RenameSetupfile(RESPONSE_FILE, RESPONSE_BACKUP)) {
        WriteLog(L"RenameSetupfile failed");
        return std::wstring();
    }
    if (!TransProductID(productCode, RESPONSE_BACKUP, RESPONSE_FILE, record.m_strUninstallCode)) {
        WriteLog(L"TransProductID failed");
        // Left as "uninst.bak", the package's own file would make every
        // later run fail to set it aside.
        RestoreResponseFile(true);
        return std::wstring();
    }
    const std::wstring commandLine = SilentInstallShieldCommandLine(record.m_strUninstallString, QueryCurrentFolder());
    WriteLog(L"TransProductID Success");
    // The command line itself, on a line of its own: what the response file
    // was rewritten for.
    WriteLog(L"%s", commandLine.c_str());
    return commandLine;
}

// What the wait for the uninstaller's children knows from pass to pass.
struct SChildWait {
    DWORD parentId = 0;
    FILETIME parentCreated = {};
    bool parentCreatedKnown = false;
    std::set<DWORD> waitedFor;
    std::set<DWORD> unknown;
    int passesWithChild = 0;
};

// Process ids are reused: a process older than the uninstaller that names its
// id as parent is the orphan of an earlier process with that id. One whose
// start cannot be read is not waited for, so that a stranger can never hold
// up the run.
static bool IsChildOfUninstaller(SChildWait& wait, DWORD processId)
{
    if (!wait.parentCreatedKnown) {
        return true;
    }
    FILETIME created = {};
    switch (ProcessControl().StartOf(processId, created)) {
    case PROCESS_START_KNOWN:
        return ::CompareFileTime(&created, &wait.parentCreated) >= 0;
    case PROCESS_START_UNKNOWN:
        if (wait.unknown.insert(processId).second) {
            WriteLog(L"Start of process %u unknown, not waited for", processId);
        }
        return false;
    default:
        // It has ended since the snapshot.
        return false;
    }
}

// Whether a child of the uninstaller exists; `found` is kept when no snapshot
// can be read.
static bool HasChildProcess(SChildWait& wait, bool found)
{
    std::vector<SProcessEntry> processes;
    if (!ProcessControl().Snapshot(processes)) {
        return found;
    }
    for (const SProcessEntry& entry : processes) {
        if (entry.parentId == wait.parentId && IsChildOfUninstaller(wait, entry.processId)) {
            if (wait.waitedFor.insert(entry.processId).second) {
                WriteLog(L"Wait for child process:%u", entry.processId);
            }
            return true;
        }
    }
    return false;
}

// InstallShield uninstallers hand the work to a copy of themselves and end
// at once, so the run also waits for the processes the uninstaller started.
static void WaitForChildProcesses(SChildWait& wait)
{
    bool found = false;
    for (;;) {
        found = HasChildProcess(wait, found);
        if (!found) {
            break;
        }
        ++wait.passesWithChild;
        PauseFor(CHILD_POLL_MS);
    }
    if (wait.passesWithChild > 0) {
        WriteLog(L"Child processes ended, passes:%d", wait.passesWithChild);
    }
}

static void LogProgramNotStartable(const SProgramCommand& program)
{
    switch (program.lookup) {
    case PROGRAM_NOT_IN_SYSTEM_FOLDERS:
        WriteLog(L"Uninstall program not in the system folders:%s", program.program.c_str());
        break;
    case PROGRAM_NOT_FULL_PATH:
        WriteLog(L"Uninstall program without a full path:%s", program.program.c_str());
        break;
    case PROGRAM_NOT_FOUND:
        WriteLog(L"Uninstall program not found:%s", program.program.c_str());
        break;
    case PROGRAM_AMBIGUOUS: {
        std::wstring named;
        for (const std::wstring& file : program.programsNamed) {
            named += L" \"" + file + L"\"";
        }
        WriteLog(L"Unquoted uninstall command names %d programs, none taken:%s", program.programsFound,
                 named.c_str());
        break;
    }
    default:
        WriteLog(L"Uninstall command names no program:%s", program.program.c_str());
        break;
    }
}

static void RunAndWaitForUninstaller(const std::wstring& commandLine, const CInstalledProduct& record,
                                     SRemoval& removal)
{
    WriteLog(L"RunUnInstall start");
    // Found once, here, and started as found: the log can say which program
    // could not be started. An empty command line follows a step that has
    // logged its failure already.
    const SProgramCommand program = ResolveProgramCommand(commandLine);
    if (program.lookup != PROGRAM_FOUND && !commandLine.empty()) {
        LogProgramNotStartable(program);
    }
    // It succeeds when its own uninstall entry is gone afterwards.
    SExpectedWork work;
    work.removedKeys.push_back(SRegKey{HKEY_LOCAL_MACHINE, FALSE, record.m_strUninstallKey});
    std::unique_ptr<IStartedProcess> process =
        ProcessControl().Start(program, QueryCurrentFolder(), SW_SHOWNORMAL, PROCESS_OWN_ENVIRONMENT,
                               std::wstring(), [&work] { return work; });
    if (!process) {
        WriteLog(L"RunUnInstall fail");
        // An uninstaller that never ran wrote no log.
        removal.logPath.clear();
        return;
    }
    SChildWait wait;
    wait.parentId = process->Id();
    wait.parentCreatedKnown = process->CreationTime(wait.parentCreated);
    if (!wait.parentCreatedKnown) {
        WriteLog(L"Start of the uninstaller unknown, its children are found by parent id alone");
    }
    process->Wait();
    DWORD exitCode = 0;
    if (process->ExitCode(exitCode)) {
        removal.exitCodeKnown = true;
        removal.exitCode = exitCode;
        WriteLog(L"Uninstaller exit code:%u", static_cast<unsigned int>(exitCode));
    }
    // The handle stays open until the children have ended: it keeps the
    // identifier from being handed to another process meanwhile.
    WaitForChildProcesses(wait);
}

// Only msiexec's answer is known to mean this; an InstallShield
// uninstaller's exit code is logged and no more.
static bool AsksForRestart(const CInstalledProduct& record, const SRemoval& removal)
{
    return record.m_bUseMsiInstaller && removal.exitCodeKnown &&
           (removal.exitCode == MSI_RESTART_REQUIRED || removal.exitCode == MSI_RESTART_INITIATED);
}

static int JudgeByUninstallEntry(const CInstalledProduct& record)
{
    WriteLog(L"RunUnInstall stop");
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    const BOOL exists = registry.KeyExists(record.m_strUninstallKey, nullptr);
    WriteLog(L"Check uninstall path:%s exist:%d", record.m_strUninstallKey.c_str(), exists ? 1 : 0);
    if (exists) {
        return 0;
    }
    WriteLog(L"RunUnInstall success");
    return 1;
}

bool RenameSetupfile(const std::wstring& fromName, const std::wstring& toName)
{
    // A plain move: an existing target (an earlier run's backup) is kept.
    return FileSystem().Move(InCurrentFolder(fromName), InCurrentFolder(toName)) != FALSE;
}

// No uninstaller can be started. An entry that was read and names none, of
// either installer kind, is a remnant nobody can run: nothing is left to
// remove. One that may not be read may be a product's that is still installed.
static int JudgeEntryWithoutUninstaller(const CInstalledProduct& record)
{
    if (!record.UninstallEntryExists()) {
        return 1;
    }
    if (!record.m_strUninstallKey.empty()) {
        WriteLog(L"Uninstall entry of %s names no uninstaller: nothing to remove", record.m_strUninstallCode.c_str());
        return 1;
    }
    WriteLog(L"Uninstall entry of %s may not be read: the product stays installed", record.m_strUninstallCode.c_str());
    return 0;
}

SRemoval RemoveInstalledProduct(CInstalledProduct* record, const std::wstring& productCode, int bSilent,
                                ConsoleUserToken consoleToken)
{
    WriteLog(L"RunUninstall start");
    SRemoval removal;
    if (record == nullptr) {
        return removal;
    }
    if (!record->FindUninstallString()) {
        removal.result = JudgeEntryWithoutUninstaller(*record);
        return removal;
    }
    WriteLog(L"m_nUpdateStat:%d, bSilent:%d, m_bUseMsiInstaller:%d", record->m_nUpdateStat, bSilent,
             record->m_bUseMsiInstaller);
    const bool specialCase = consoleToken == CONSOLE_TOKEN_OBTAINABLE && !record->m_bUseMsiInstaller;
    if (specialCase && bSilent) {
        removal.result = RunForcedUninstall(*record);
        return removal;
    }

    std::wstring commandLine;
    bool transferred = false;
    if (record->m_bUseMsiInstaller) {
        commandLine = MsiUninstallCommand(*record, bSilent, &removal.logPath);
    } else if (bSilent) {
        commandLine = SilentInstallShieldCommand(*record, productCode);
        transferred = !commandLine.empty();
    } else {
        commandLine = record->m_strUninstallString;
    }

    // A failed rename or rewrite has logged its failure already; a silent
    // InstallShield command line has been logged with the rewrite.
    if (!commandLine.empty() && !transferred) {
        WriteLog(L"Uninstall command line:%s", commandLine.c_str());
    }
    RunAndWaitForUninstaller(commandLine, *record, removal);
    removal.result = JudgeByUninstallEntry(*record);
    removal.restartNeeded = removal.result != 0 && AsksForRestart(*record, removal);
    if (removal.restartNeeded) {
        WriteLog(L"The removal of %s needs a restart to finish; none is made", record->m_strUninstallCode.c_str());
    }
    if (bSilent && transferred) {
        RestoreResponseFile(false);
    }
    WriteLog(L"RunUninstall finish");
    return removal;
}

int RunUninstall(CInstalledProduct* record, const std::wstring& productCode, int bSilent,
                 ConsoleUserToken consoleToken)
{
    return RemoveInstalledProduct(record, productCode, bSilent, consoleToken).result;
}

}  // namespace oldscan
