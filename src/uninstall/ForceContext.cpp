/*
 * Shared ground of the forced uninstall work: the server table with its lookup, the prefixed log,
 * a hidden process runner and the checks on registered folders. A registered folder goes through
 * NormalizedFolder first and IsUsableFolder second, because the check counts on backslashes only
 * and no trailing one.
 */
#include "uninstall/ForceContext.h"

#include <cstdarg>
#include <cwchar>

#include "system/Log.h"
#include "product/RegistryNames.h"
#include "system/Folders.h"
#include "system/ProcessControl.h"
#include "system/Text.h"

namespace oldscan {

// Indexed by the SERVER_TYPE constants, so the rows must keep their order.
const SServerInfo SERVER_TABLE[SERVER_TYPE_COUNT] = {
    {L"Server", L"VXService.exe", nullptr},
    {L"Server for Business", L"VXServiceB.exe", nullptr},
    {L"Server", L"VXService.exe", REMOTE_SERVER_NAME},
    {L"Server", L"VXService.exe", nullptr},
};

static const SServerInfo NO_SERVER = {L"", L"", nullptr};

CForceUninstall::CForceUninstall() : m_bProductInfoSet(FALSE), m_nServerType(SERVER_TYPE_NONE) {}

CForceUninstall::~CForceUninstall() = default;

// SERVER_TYPE_NONE equals the row count, 4, so a new object falls outside the range and gets the
// row of empty texts. Callers never see a null folder or executable.
const SServerInfo& CForceUninstall::ServerInfo() const
{
    if (m_nServerType < 0 || m_nServerType >= SERVER_TYPE_COUNT) {
        return NO_SERVER;
    }
    return SERVER_TABLE[m_nServerType];
}

void ForceLog(const wchar_t* format, ...)
{
    // The log line carries the caller's last error; formatting must not change it.
    const DWORD lastError = ::GetLastError();
    va_list args;
    va_start(args, format);
    const std::wstring message = FormatBounded(FORCE_LOG_MESSAGE_CHARS, format, args);
    va_end(args);
    ::SetLastError(lastError);
    WriteLog(L"[ForceUinst] %s", message.c_str());
}

BOOL RunProcessAndWait(const std::wstring& commandLine)
{
    // An unreadable current directory gives an empty folder: the child then
    // inherits ours.
    std::unique_ptr<IStartedProcess> process =
        ProcessControl().Start(ResolveProgramCommand(commandLine), QueryCurrentFolder(), SW_HIDE,
                               PROCESS_OWN_ENVIRONMENT, std::wstring(), ExpectedWork());
    // The result tells only whether the child started; its exit code is not looked at.
    if (!process) {
        return FALSE;
    }
    process->Wait();
    return TRUE;
}

// "C:/Apps/Server//" becomes "C:\Apps\Server". A drive root loses its backslash too: "C:\" becomes
// "C:".
std::wstring NormalizedFolder(std::wstring path)
{
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    while (!path.empty() && path.back() == L'\\') {
        path.pop_back();
    }
    return path;
}

bool IsPlainFileName(const std::wstring& name)
{
    // True for an empty name as well as for ".", ".." and longer runs of dots.
    if (name.find_first_not_of(L'.') == std::wstring::npos) {
        return false;
    }
    for (wchar_t c : name) {
        if (c < 32 || wcschr(L"<>:\"/\\|?*", c) != nullptr) {
            return false;
        }
    }
    return true;
}

bool IsUsableFolder(const std::wstring& folder)
{
    // Normalizing has cut the trailing backslash, and "C:" alone is not an absolute path, so it is
    // put back for the test.
    if (!IsFullPath(folder + L"\\")) {
        return false;
    }
    // The parts after "C:" or after the leading "\\" of a share; empty parts
    // (doubled backslashes) name nothing of their own.
    size_t start = 2;
    // For "C:\Apps\..\X" the part at 2 is empty and skipped, "Apps" passes, and ".." makes the
    // folder unusable.
    while (start < folder.size()) {
        size_t end = folder.find(L'\\', start);
        if (end == std::wstring::npos) {
            end = folder.size();
        }
        if (end > start && !IsPlainFileName(folder.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace oldscan
