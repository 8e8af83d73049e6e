#include "system/ProcessLauncher.h"

#include <shlobj.h>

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
        return PlainProcessStart(
            ResolveProgramCommand(hasParameters ? Format(L"%s %s", path.c_str(), parameters) : path), showWindow);
    }
    start.applicationName = FindProgramFile(path);
    start.commandLine = hasParameters ? parameters : L"";
    return start;
}

SProcessStart PlainProcessStart(const SProgramCommand& program, WORD showWindow)
{
    SProcessStart start;
    start.startup = StartupShowing(showWindow);
    start.inheritHandles = TRUE;
    start.creationFlags = CREATE_DEFAULT_ERROR_MODE;
    start.applicationName = program.fullPath;
    start.commandLine = program.commandLine;
    return start;
}

SProcessStart UserEnvProcessStart(const std::wstring& commandLine, bool userEnvironment)
{
    return UserEnvProcessStart(ResolveProgramCommand(commandLine), userEnvironment);
}

SProcessStart UserEnvProcessStart(const SProgramCommand& program, bool userEnvironment)
{
    SProcessStart start;
    start.startup = StartupShowing(SW_SHOWNORMAL);
    start.inheritHandles = FALSE;
    start.creationFlags = CREATE_DEFAULT_ERROR_MODE;
    if (userEnvironment) {
        start.creationFlags |= CREATE_UNICODE_ENVIRONMENT;
    }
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

BOOL CreateProcessPlain(const SProgramCommand& program, PROCESS_INFORMATION* pi, const wchar_t* workingFolder,
                        WORD showWindow)
{
    SProcessStart start = PlainProcessStart(program, showWindow);
    return StartProcess(start, 2 * program.commandLine.size() + 2, nullptr, workingFolder, pi);
}

namespace {

// The machine's own environment block (CreateEnvironmentBlock without a
// token), destroyed with the owner.
class CMachineEnvironment {
public:
    CMachineEnvironment() : m_userenv(L"userenv.dll")
    {
        using CreateFn = BOOL(WINAPI*)(LPVOID*, HANDLE, BOOL);
        auto create = m_userenv.Get<CreateFn>("CreateEnvironmentBlock");
        if (create != nullptr && !create(&m_block, nullptr, FALSE)) {
            m_block = nullptr;
        }
    }
    ~CMachineEnvironment()
    {
        using DestroyFn = BOOL(WINAPI*)(LPVOID);
        auto destroy = m_userenv.Get<DestroyFn>("DestroyEnvironmentBlock");
        if (m_block != nullptr && destroy != nullptr) {
            destroy(m_block);
        }
    }
    CMachineEnvironment(const CMachineEnvironment&) = delete;
    CMachineEnvironment& operator=(const CMachineEnvironment&) = delete;

    const wchar_t* Block() const { return static_cast<const wchar_t*>(m_block); }

private:
    CSystemLibrary m_userenv;
    void* m_block = nullptr;
};

// The program's own block, for when the machine's cannot be had: in a
// system-account run it is the system's, never a user's.
class COwnEnvironment {
public:
    COwnEnvironment() : m_block(::GetEnvironmentStringsW()) {}
    ~COwnEnvironment()
    {
        if (m_block != nullptr) {
            ::FreeEnvironmentStringsW(m_block);
        }
    }
    COwnEnvironment(const COwnEnvironment&) = delete;
    COwnEnvironment& operator=(const COwnEnvironment&) = delete;

    const wchar_t* Block() const { return m_block; }

private:
    wchar_t* m_block;
};

// FOLDERID_RoamingAppData and FOLDERID_LocalAppData, spelt here so that no
// GUID library is needed.
const GUID ROAMING_APP_DATA = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
const GUID LOCAL_APP_DATA = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

std::wstring KnownFolderOf(HANDLE token, const GUID& folder)
{
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(::SHGetKnownFolderPath(folder, KF_FLAG_DONT_VERIFY, token, &path)) && path != nullptr) {
        result = path;
    }
    ::CoTaskMemFree(path);
    return result;
}

std::wstring ProfileFolderOf(HANDLE token)
{
    using ProfileFn = BOOL(WINAPI*)(HANDLE, LPWSTR, LPDWORD);
    CSystemLibrary userenv(L"userenv.dll");
    auto profile = userenv.Get<ProfileFn>("GetUserProfileDirectoryW");
    wchar_t folder[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    return (profile != nullptr && profile(token, folder, &size)) ? std::wstring(folder) : std::wstring();
}

void AccountOf(HANDLE token, std::wstring& name, std::wstring& domain)
{
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size > 0 ? size : 1);
    if (!::GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
        return;
    }
    wchar_t nameBuffer[256] = {};
    wchar_t domainBuffer[256] = {};
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use = SidTypeUnknown;
    if (::LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, nameBuffer, &nameSize,
                            domainBuffer, &domainSize, &use)) {
        name = nameBuffer;
        domain = domainBuffer;
    }
}

}  // namespace

SUserProfileFacts QueryUserProfileFacts(HANDLE token)
{
    SUserProfileFacts facts;
    if (token == nullptr) {
        return facts;
    }
    facts.profileFolder = ProfileFolderOf(token);
    facts.roamingAppData = KnownFolderOf(token, ROAMING_APP_DATA);
    facts.localAppData = KnownFolderOf(token, LOCAL_APP_DATA);
    AccountOf(token, facts.userName, facts.userDomain);
    return facts;
}

EnvironmentVariables UserProfileVariables(const SUserProfileFacts& facts)
{
    EnvironmentVariables variables;
    const auto add = [&variables](const wchar_t* name, const std::wstring& value) {
        if (!value.empty()) {
            variables.emplace_back(name, value);
        }
    };
    add(L"USERPROFILE", facts.profileFolder);
    const std::wstring& profile = facts.profileFolder;
    // "C:\Users\u" is HOMEDRIVE "C:" and HOMEPATH "\Users\u"; a profile on a
    // share has no drive to give.
    if (profile.size() > 3 && profile[1] == L':' && profile[2] == L'\\') {
        add(L"HOMEDRIVE", profile.substr(0, 2));
        add(L"HOMEPATH", profile.substr(2));
    }
    add(L"APPDATA", facts.roamingAppData);
    add(L"LOCALAPPDATA", facts.localAppData);
    add(L"USERNAME", facts.userName);
    add(L"USERDOMAIN", facts.userDomain);
    return variables;
}

std::vector<wchar_t> InstallerEnvironment(const wchar_t* machineBlock, const std::wstring& tempFolder,
                                          const EnvironmentVariables& userProfile)
{
    std::wstring temp = tempFolder;
    while (temp.size() > 3 && temp.back() == L'\\') {
        temp.pop_back();
    }
    if (temp.empty()) {
        return OverrideEnvironment(machineBlock, {});
    }
    EnvironmentVariables overrides = {{L"TEMP", temp}, {L"TMP", temp}};
    overrides.insert(overrides.end(), userProfile.begin(), userProfile.end());
    return OverrideEnvironment(machineBlock, overrides);
}

BOOL CreateProcessWithUserEnv(const std::wstring& commandLine, PROCESS_INFORMATION* pi,
                              const wchar_t* workingFolder, const std::wstring& tempFolder)
{
    return CreateProcessWithUserEnv(ResolveProgramCommand(commandLine), pi, workingFolder, tempFolder);
}

BOOL CreateProcessWithUserEnv(const SProgramCommand& program, PROCESS_INFORMATION* pi,
                              const wchar_t* workingFolder, const std::wstring& tempFolder)
{
    UniqueHandle token;
    if (!FindUserToken(token.Put())) {
        token.Reset();
    }
    const EnvironmentVariables profile = UserProfileVariables(QueryUserProfileFacts(token.Get()));
    // With no user to start it for, the program's own environment, as for
    // any other program it starts.
    CMachineEnvironment machine;
    COwnEnvironment own;
    const wchar_t* base = (token && machine.Block() != nullptr) ? machine.Block() : own.Block();
    std::vector<wchar_t> block = InstallerEnvironment(base, tempFolder, profile);
    SProcessStart start = UserEnvProcessStart(program, true);
    return StartProcess(start, 2 * program.commandLine.size() + 2, block.data(), workingFolder, pi);
}

}  // namespace oldscan
