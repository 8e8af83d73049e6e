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

BOOL CreateProcessPlain(const std::wstring& path, PROCESS_INFORMATION* pi, const wchar_t* parameters,
                        const wchar_t* workingFolder, WORD showWindow, BOOL useCommandLine)
{
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = showWindow;

    const bool hasParameters = parameters != nullptr && *parameters != L'\0';
    const size_t capacity = 2 * (path.size() + (hasParameters ? wcslen(parameters) : 0)) + 2;
    std::wstring text;
    if (useCommandLine) {
        text = hasParameters ? Format(L"%s %s", path.c_str(), parameters) : path;
    } else if (hasParameters) {
        text = parameters;
    }
    *pi = PROCESS_INFORMATION{};
    // The program found is also the application name, so CreateProcessW
    // searches no folder for it again.
    std::wstring applicationName;
    if (useCommandLine) {
        const SProgramCommand program = ResolveProgramCommand(text);
        applicationName = program.fullPath;
        text = program.commandLine;
    } else {
        applicationName = FindProgramFile(path);
    }
    if (applicationName.empty()) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::vector<wchar_t> commandLine = WritableCommandLine(text, capacity);
    return ::CreateProcessW(applicationName.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                            CREATE_DEFAULT_ERROR_MODE, nullptr, NullIfEmpty(workingFolder), &si, pi);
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
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;

    *pi = PROCESS_INFORMATION{};
    const SProgramCommand program = ResolveProgramCommand(commandLine);
    if (program.lookup != PROGRAM_FOUND) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::vector<wchar_t> buffer = WritableCommandLine(program.commandLine, 2 * commandLine.size() + 2);
    UniqueHandle token;
    if (!FindUserToken(token.Put())) {
        token.Reset();
    }
    CUserEnvironment environment(token.Get());
    DWORD flags = CREATE_DEFAULT_ERROR_MODE;
    if (environment.Block() != nullptr) {
        flags |= CREATE_UNICODE_ENVIRONMENT;
    }
    return ::CreateProcessW(program.fullPath.c_str(), buffer.data(), nullptr, nullptr, FALSE, flags,
                            environment.Block(), NullIfEmpty(workingFolder), &si, pi);
}

}  // namespace oldscan
