/*
 * Reads one value of a package's Property table by binding msi.dll at run time and querying the
 * package, opened read-only as a database. Database, view and record are obtained in that order,
 * each from the one before. Every failed step returns an empty string, so a caller cannot tell an
 * error from a missing or empty property.
 */
#include "system/PackageProperties.h"

#include <windows.h>

#include <cwctype>
#include <vector>

#include "system/SystemLibrary.h"

namespace oldscan {

namespace {

using MsiHandle = unsigned long;
using OpenDatabaseFn = UINT(WINAPI*)(LPCWSTR, LPCWSTR, MsiHandle*);
using OpenViewFn = UINT(WINAPI*)(MsiHandle, LPCWSTR, MsiHandle*);
using ExecuteFn = UINT(WINAPI*)(MsiHandle, MsiHandle);
using FetchFn = UINT(WINAPI*)(MsiHandle, MsiHandle*);
using GetStringFn = UINT(WINAPI*)(MsiHandle, UINT, LPWSTR, DWORD*);
using CloseFn = UINT(WINAPI*)(MsiHandle);

// MSIDBOPEN_READONLY of msiquery.h.
const LPCWSTR READ_ONLY = reinterpret_cast<LPCWSTR>(0);

// One handle of the installer's library, closed with its owner.
class CMsiHandle {
public:
    explicit CMsiHandle(CloseFn close) : m_close(close) {}
    ~CMsiHandle()
    {
        // Zero means that no handle was ever put here, as after a failed step.
        if (m_handle != 0 && m_close != nullptr) {
            m_close(m_handle);
        }
    }
    CMsiHandle(const CMsiHandle&) = delete;
    CMsiHandle& operator=(const CMsiHandle&) = delete;

    MsiHandle* Put() { return &m_handle; }
    MsiHandle Get() const { return m_handle; }

private:
    CloseFn m_close;
    MsiHandle m_handle = 0;
};

}  // namespace

std::wstring ReadPackageProperty(const std::wstring& packagePath, const std::wstring& property)
{
    // Declared before the handles so that it is destroyed after them: they close through a
    // function inside this library.
    CSystemLibrary msi(L"msi.dll");
    auto openDatabase = msi.Get<OpenDatabaseFn>("MsiOpenDatabaseW");
    auto openView = msi.Get<OpenViewFn>("MsiDatabaseOpenViewW");
    auto execute = msi.Get<ExecuteFn>("MsiViewExecute");
    auto fetch = msi.Get<FetchFn>("MsiViewFetch");
    auto getString = msi.Get<GetStringFn>("MsiRecordGetStringW");
    auto close = msi.Get<CloseFn>("MsiCloseHandle");
    if (openDatabase == nullptr || openView == nullptr || execute == nullptr || fetch == nullptr ||
        getString == nullptr || close == nullptr) {
        return std::wstring();
    }
    // A property name is an identifier; anything else is not looked for.
    for (wchar_t c : property) {
        // The name is pasted between quotes in the query below, where a quote of its own would end
        // the literal.
        if (!iswalnum(c) && c != L'_' && c != L'.') {
            return std::wstring();
        }
    }
    // Destroyed in reverse order, so the record and the view are closed before their database.
    CMsiHandle database(close);
    CMsiHandle view(close);
    CMsiHandle record(close);
    const std::wstring query = L"SELECT `Value` FROM `Property` WHERE `Property`='" + property + L"'";
    if (openDatabase(packagePath.c_str(), READ_ONLY, database.Put()) != ERROR_SUCCESS ||
        openView(database.Get(), query.c_str(), view.Put()) != ERROR_SUCCESS ||
        execute(view.Get(), 0) != ERROR_SUCCESS || fetch(view.Get(), record.Put()) != ERROR_SUCCESS) {
        return std::wstring();
    }
    DWORD chars = 0;
    wchar_t empty[1] = {};
    // This call only measures: no room is offered, and `chars` comes back as the length without
    // the final null.
    if (getString(record.Get(), 1, empty, &chars) != ERROR_MORE_DATA && chars == 0) {
        return std::wstring();
    }
    // For "1.2.3" `chars` is 5, so the buffer and `size` are 6 to fit the null; the second call
    // sets `size` back to 5, the length returned.
    std::vector<wchar_t> buffer(chars + 1, L'\0');
    DWORD size = chars + 1;
    if (getString(record.Get(), 1, buffer.data(), &size) != ERROR_SUCCESS) {
        return std::wstring();
    }
    return std::wstring(buffer.data(), size);
}

}  // namespace oldscan
