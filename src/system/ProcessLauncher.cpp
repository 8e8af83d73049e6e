#include "system/ProcessLauncher.h"

#include <vector>

#include "system/EnvironmentBlock.h"
#include "system/Handles.h"
#include "system/ProgramPath.h"
#include "system/SystemLibrary.h"
#include "system/Text.h"
#include "system/UserContext.h"

namespace oldscan {

static const wchar_t* NullIfEmpty(const wchar_t* text)
{
    return (text != nullptr && *text != L'\0') ? text : nullptr;
}

// CreateProcessW may write into the command line, so it gets a buffer of its own.
static std::vector<wchar_t> WritableCommandLine(const std::wstring& text, size_t capacity)
{
    std::vector<wchar_t> buffer(capacity > text.size() ? capacity : text.size() + 1, L'\0');
    text.copy(buffer.data(), text.size());
    return buffer;
}

static STARTUPINFOW StartupShowing(WORD showWindow)
{
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = showWindow;
    return si;
}

SProcessStart PlainProcessStart(const std::wstring& path, const wchar_t* parameters, WORD showWindow,
                                BOOL useCommandLine)
{
    SProcessStart start;
    start.startup = StartupShowing(showWindow);
    start.inheritHandles = TRUE;
    start.creationFlags = CREATE_DEFAULT_ERROR_MODE;
    const bool hasParameters = parameters != nullptr && *parameters != L'\0';
    if (useCommandLine) {
        const SProgramCommand program =
            ResolveProgramCommand(hasParameters ? Format(L"%s %s", path.c_str(), parameters) : path);
        start.applicationName = program.fullPath;
        start.commandLine = program.commandLine;
    } else {
        start.applicationName = FindProgramFile(path);
        start.commandLine = hasParameters ? parameters : L"";
    }
    return start;
}

SProcessStart UserEnvProcessStart(const std::wstring& commandLine, bool userEnvironment)
{
    SProcessStart start;
    start.startup = StartupShowing(SW_SHOWNORMAL);
    start.inheritHandles = FALSE;
    start.creationFlags = CREATE_DEFAULT_ERROR_MODE;
    if (userEnvironment) {
        start.creationFlags |= CREATE_UNICODE_ENVIRONMENT;
    }
    const SProgramCommand program = ResolveProgramCommand(commandLine);
    start.applicationName = program.fullPath;
    start.commandLine = program.commandLine;
    return start;
}

// The program found is also the application name, so CreateProcessW
// searches no folder for it again.
static BOOL StartProcess(SProcessStart& start, size_t capacity, void* environment, const wchar_t* workingFolder,
                         PROCESS_INFORMATION* pi)
{
    *pi = PROCESS_INFORMATION{};
    if (start.applicationName.empty()) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::vector<wchar_t> commandLine = WritableCommandLine(start.commandLine, capacity);
    return ::CreateProcessW(start.applicationName.c_str(), commandLine.data(), nullptr, nullptr,
                            start.inheritHandles, start.creationFlags, environment, NullIfEmpty(workingFolder),
                            &start.startup, pi);
}

BOOL CreateProcessPlain(const std::wstring& path, PROCESS_INFORMATION* pi, const wchar_t* parameters,
                        const wchar_t* workingFolder, WORD showWindow, BOOL useCommandLine)
{
    const bool hasParameters = parameters != nullptr && *parameters != L'\0';
    const size_t capacity = 2 * (path.size() + (hasParameters ? wcslen(parameters) : 0)) + 2;
    SProcessStart start = PlainProcessStart(path, parameters, showWindow, useCommandLine);
    return StartProcess(start, capacity, nullptr, workingFolder, pi);
}

namespace {

// The environment block of a user token, destroyed with the owner.
// Without a token, the block of the machine's own variables.
class CUserEnvironment {
public:
    explicit CUserEnvironment(HANDLE token, bool machineOnly = false) : m_userenv(L"userenv.dll")
    {
        using CreateFn = BOOL(WINAPI*)(LPVOID*, HANDLE, BOOL);
        auto create = m_userenv.Get<CreateFn>("CreateEnvironmentBlock");
        if ((token != nullptr || machineOnly) && create != nullptr && !create(&m_block, token, FALSE)) {
            m_block = nullptr;
        }
    }
    ~CUserEnvironment()
    {
        using DestroyFn = BOOL(WINAPI*)(LPVOID);
        auto destroy = m_userenv.Get<DestroyFn>("DestroyEnvironmentBlock");
        if (m_block != nullptr && destroy != nullptr) {
            destroy(m_block);
        }
    }
    CUserEnvironment(const CUserEnvironment&) = delete;
    CUserEnvironment& operator=(const CUserEnvironment&) = delete;

    void* Block() const { return m_block; }

private:
    CSystemLibrary m_userenv;
    void* m_block = nullptr;
};

// The machine's own search path, never a user's: the installer runs with
// the system's rights. The program's own path when the machine's block
// cannot be had (a system-account run has no other).
static std::wstring MachinePath()
{
    CUserEnvironment machine(nullptr, true);
    const std::wstring path = EnvironmentValue(static_cast<const wchar_t*>(machine.Block()), L"PATH");
    if (!path.empty()) {
        return path;
    }
    std::vector<wchar_t> own(32768, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(L"PATH", own.data(), static_cast<DWORD>(own.size()));
    return length < own.size() ? std::wstring(own.data(), length) : std::wstring();
}

}  // namespace

std::vector<wchar_t> InstallerEnvironment(const wchar_t* userBlock, const std::wstring& tempFolder,
                                          const std::wstring& machinePath)
{
    std::wstring temp = tempFolder;
    while (temp.size() > 3 && temp.back() == L'\\') {
        temp.pop_back();
    }
    // An empty value drops the user's own; the installer then finds its
    // folders from the system.
    return OverrideEnvironment(userBlock, {{L"TEMP", temp}, {L"TMP", temp}, {L"PATH", machinePath}});
}

BOOL CreateProcessWithUserEnv(const std::wstring& commandLine, PROCESS_INFORMATION* pi,
                              const wchar_t* workingFolder, const std::wstring& tempFolder)
{
    UniqueHandle token;
    if (!FindUserToken(token.Put())) {
        token.Reset();
    }
    CUserEnvironment environment(token.Get());
    std::vector<wchar_t> block;
    if (environment.Block() != nullptr) {
        block = InstallerEnvironment(static_cast<const wchar_t*>(environment.Block()), tempFolder, MachinePath());
    }
    SProcessStart start = UserEnvProcessStart(commandLine, !block.empty());
    return StartProcess(start, 2 * commandLine.size() + 2, block.empty() ? nullptr : block.data(), workingFolder,
                        pi);
}

}  // namespace oldscan
