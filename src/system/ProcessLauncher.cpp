#include "system/ProcessLauncher.h"

#include <vector>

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
class CUserEnvironment {
public:
    explicit CUserEnvironment(HANDLE token) : m_userenv(L"userenv.dll")
    {
        using CreateFn = BOOL(WINAPI*)(LPVOID*, HANDLE, BOOL);
        auto create = m_userenv.Get<CreateFn>("CreateEnvironmentBlock");
        if (token != nullptr && create != nullptr && !create(&m_block, token, FALSE)) {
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

}  // namespace

BOOL CreateProcessWithUserEnv(const std::wstring& commandLine, PROCESS_INFORMATION* pi,
                              const wchar_t* workingFolder)
{
    UniqueHandle token;
    if (!FindUserToken(token.Put())) {
        token.Reset();
    }
    CUserEnvironment environment(token.Get());
    SProcessStart start = UserEnvProcessStart(commandLine, environment.Block() != nullptr);
    return StartProcess(start, 2 * commandLine.size() + 2, environment.Block(), workingFolder, pi);
}

}  // namespace oldscan
