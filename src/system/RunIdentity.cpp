/*
 * Asks the system for the process's account, session and clock on every call and keeps no state. A
 * failed account or session query gives a fallback value, so callers need no error path.
 */
#include "system/RunIdentity.h"

#include <windows.h>
#include <sddl.h>

#include <vector>

#include "system/SafeFile.h"
#include "system/Text.h"

namespace oldscan {

static std::wstring SidText(PSID sid)
{
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) {
        return std::wstring();
    }
    // Copied first, because the text belongs to the system's buffer that LocalFree gives back.
    const std::wstring result = text;
    ::LocalFree(text);
    return result;
}

std::wstring QueryProcessAccount()
{
    std::vector<BYTE> buffer;
    // The SID points into `buffer`, which must therefore stay alive and unchanged until SidText
    // has run.
    PSID sid = QueryOwnUserSid(buffer);
    if (sid == nullptr) {
        return L"unknown";
    }
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD nameChars = 256;
    DWORD domainChars = 256;
    SID_NAME_USE use = SidTypeUnknown;
    if (::LookupAccountSidW(nullptr, sid, name, &nameChars, domain, &domainChars, &use)) {
        // An account without a domain gives the bare name, with no leading backslash.
        return domain[0] != L'\0' ? Format(L"%s\\%s", domain, name) : std::wstring(name);
    }
    const std::wstring text = SidText(sid);
    return text.empty() ? std::wstring(L"unknown") : text;
}

unsigned long QueryProcessSession()
{
    DWORD session = 0xFFFFFFFF;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) {
        return 0xFFFFFFFF;
    }
    return session;
}

std::wstring UtcTimeText()
{
    SYSTEMTIME now = {};
    ::GetSystemTime(&now);
    return Format(L"%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond);
}

}  // namespace oldscan
