#include "system/Registry.h"

#include <shlwapi.h>

#include <utility>
#include <vector>

#include "app/Log.h"
#include "system/Handles.h"
#include "system/SystemLibrary.h"
#include "system/Text.h"
#include "system/UserContext.h"

namespace oldscan {

namespace {

// The root an operation works under: the logged-on user's hive for
// HKEY_CURRENT_USER, else the object's root. Closed when the operation ends,
// unless it is a predefined root.
class CEffectiveRoot {
public:
    explicit CEffectiveRoot(CRegistry& registry)
        : m_hKey(registry.m_hRootKey == HKEY_CURRENT_USER ? registry.OpenUserHive() : registry.m_hRootKey)
    {
    }
    ~CEffectiveRoot()
    {
        if (!CRegistry::IsPredefinedRoot(m_hKey)) {
            ::RegCloseKey(m_hKey);
        }
    }
    CEffectiveRoot(const CEffectiveRoot&) = delete;
    CEffectiveRoot& operator=(const CEffectiveRoot&) = delete;

    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey;
};

// Subkeys deeper than this are not walked; the tree then counts as unchecked.
const int LINK_WALK_DEPTH = 32;

enum KeyLinkCheck { KEY_NO_LINK, KEY_MISSING, KEY_IS_LINK, KEY_UNCHECKED };

// Opens `name` under `parent` without following a link and tells whether it
// is one: a link's own key holds "SymbolicLinkValue" of type REG_LINK.
KeyLinkCheck OpenWithoutFollowing(HKEY parent, const std::wstring& name, REGSAM view, UniqueHKey& key)
{
    const LONG status = ::RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK,
                                        KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | view, key.Put());
    if (status == ERROR_FILE_NOT_FOUND) {
        return KEY_MISSING;
    }
    if (status != ERROR_SUCCESS) {
        return KEY_UNCHECKED;
    }
    DWORD type = REG_NONE;
    const LONG query = ::RegQueryValueExW(key.Get(), L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr);
    return (query == ERROR_SUCCESS && type == REG_LINK) ? KEY_IS_LINK : KEY_NO_LINK;
}

KeyLinkCheck SubtreeLinkCheck(HKEY key, REGSAM view, int depth)
{
    if (depth > LINK_WALK_DEPTH) {
        return KEY_UNCHECKED;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[CRegistry::NAME_CHARS] = {};
        DWORD chars = CRegistry::NAME_CHARS;
        const LONG status = ::RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            return KEY_NO_LINK;
        }
        if (status != ERROR_SUCCESS) {
            return KEY_UNCHECKED;
        }
        UniqueHKey subkey;
        KeyLinkCheck check = OpenWithoutFollowing(key, name, view, subkey);
        if (check == KEY_NO_LINK) {
            check = SubtreeLinkCheck(subkey.Get(), view, depth + 1);
        }
        if (check == KEY_IS_LINK || check == KEY_UNCHECKED) {
            return check;
        }
    }
}

}  // namespace

CRegistry::CRegistry()
    : m_nLastError(0), m_hRootKey(HKEY_CURRENT_USER), m_bNoFlush(TRUE), m_b64BitView(FALSE)
{
}

CRegistry::~CRegistry()
{
    m_strKeyPath.clear();
    m_hRootKey = HKEY_CURRENT_USER;
    m_bNoFlush = TRUE;
}

bool CRegistry::IsPredefinedRoot(HKEY hKey)
{
    return hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE ||
           hKey == HKEY_USERS;
}

REGSAM CRegistry::Rights(REGSAM rights) const
{
    return m_b64BitView ? (rights | KEY_WOW64_64KEY) : rights;
}

LONG CRegistry::OpenKey(HKEY hRoot, const std::wstring& path, REGSAM rights, UniqueHKey& key) const
{
    return ::RegOpenKeyExW(hRoot, path.c_str(), 0, Rights(rights), key.Put());
}

std::wstring CRegistry::PathWith(const std::wstring& subPath) const
{
    return subPath.empty() ? m_strKeyPath : m_strKeyPath + L"\\" + subPath;
}

HKEY CRegistry::OpenUserHive()
{
    CImpersonateUser user;
    HKEY hHive = nullptr;
    if (::RegOpenCurrentUser(KEY_ALL_ACCESS, &hHive) == ERROR_SUCCESS && hHive != nullptr) {
        return hHive;
    }
    return m_hRootKey;
}

BOOL CRegistry::SetKey(const std::wstring& path, BOOL bCreate)
{
    CEffectiveRoot root(*this);
    if (path.empty()) {
        m_strKeyPath.clear();
        return TRUE;
    }
    UniqueHKey key;
    if (bCreate) {
        if (::RegCreateKeyExW(root.Get(), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              Rights(KEY_ALL_ACCESS), nullptr, key.Put(), nullptr) != ERROR_SUCCESS) {
            return FALSE;
        }
    } else {
        m_nLastError = OpenKey(root.Get(), path, KEY_READ, key);
        if (m_nLastError != ERROR_SUCCESS) {
            return FALSE;
        }
    }
    m_strKeyPath = path;
    if (!m_bNoFlush) {
        ::RegFlushKey(key.Get());
    }
    return TRUE;
}

// Only "not found" means absent: a key that refuses us (its DACL grants
// less than we ask for) is still there, and must neither count as deleted
// nor as a removal that succeeded.
static BOOL IsPresent(LONG openStatus)
{
    return openStatus != ERROR_FILE_NOT_FOUND;
}

BOOL CRegistry::KeyExists(const std::wstring& path, HKEY hRoot)
{
    UniqueHKey key;
    if (hRoot != nullptr) {
        return IsPresent(OpenKey(hRoot, path, KEY_READ, key));
    }
    CEffectiveRoot root(*this);
    return IsPresent(OpenKey(root.Get(), path, KEY_READ, key));
}

BOOL CRegistry::ValueExists(const std::wstring& valueName)
{
    CEffectiveRoot root(*this);
    UniqueHKey key;
    if (OpenKey(root.Get(), m_strKeyPath, KEY_ALL_ACCESS, key) != ERROR_SUCCESS) {
        return FALSE;
    }
    return ::RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

DWORD CRegistry::GetDataType(const std::wstring& valueName, const std::wstring& subPath)
{
    CEffectiveRoot root(*this);
    UniqueHKey key;
    m_nLastError = OpenKey(root.Get(), PathWith(subPath), KEY_QUERY_VALUE, key);
    if (m_nLastError != ERROR_SUCCESS) {
        return 0;
    }
    DWORD type = 0;
    m_nLastError = ::RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, nullptr, nullptr);
    return m_nLastError == ERROR_SUCCESS ? type : 0;
}

std::wstring CRegistry::ReadString(const std::wstring& valueName, const std::wstring& subPath)
{
    const DWORD type = GetDataType(valueName, subPath);
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return std::wstring();
    }
    CEffectiveRoot root(*this);
    UniqueHKey key;
    m_nLastError = OpenKey(root.Get(), PathWith(subPath), KEY_READ, key);
    if (m_nLastError != ERROR_SUCCESS) {
        return std::wstring();
    }
    // One spare character, so that data filling the whole buffer without a
    // terminator still ends inside it.
    std::vector<wchar_t> data(STRING_DATA_BYTES / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = STRING_DATA_BYTES;
    m_nLastError = ::RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(data.data()), &bytes);
    if (m_nLastError != ERROR_SUCCESS) {
        return std::wstring();
    }
    const size_t chars = bytes / sizeof(wchar_t);
    std::wstring text(data.data(), chars);
    const size_t nul = text.find(L'\0');
    return nul == std::wstring::npos ? text : text.substr(0, nul);
}

DWORD CRegistry::ReadDword(const std::wstring& valueName, DWORD dwDefault)
{
    CEffectiveRoot root(*this);
    UniqueHKey key;
    if (OpenKey(root.Get(), m_strKeyPath, KEY_READ, key) != ERROR_SUCCESS) {
        return dwDefault;
    }
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    DWORD type = REG_NONE;
    if (::RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                           &bytes) != ERROR_SUCCESS) {
        return dwDefault;
    }
    // Only a 32-bit number counts: the text "0" is four bytes too and would
    // read as 48.
    if ((type != REG_DWORD && type != REG_BINARY) || bytes != sizeof(value)) {
        ::OutputDebugStringW(L"  [ReadDword]..Value is not a 32-bit number, default used.\n");
        return dwDefault;
    }
    return value;
}

BOOL CRegistry::WriteValue(const std::wstring& valueName, DWORD type, const BYTE* data, DWORD bytes)
{
    CEffectiveRoot root(*this);
    UniqueHKey key;
    if (OpenKey(root.Get(), m_strKeyPath, KEY_WRITE, key) != ERROR_SUCCESS) {
        return FALSE;
    }
    const BOOL written = ::RegSetValueExW(key.Get(), valueName.c_str(), 0, type, data, bytes) == ERROR_SUCCESS;
    if (!m_bNoFlush) {
        ::RegFlushKey(key.Get());
    }
    return written;
}

BOOL CRegistry::WriteDword(const std::wstring& valueName, DWORD value)
{
    return WriteValue(valueName, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

BOOL CRegistry::WriteString(const std::wstring& valueName, const std::wstring& value)
{
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return WriteValue(valueName, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
}

BOOL CRegistry::DeleteValue(const std::wstring& valueName)
{
    CEffectiveRoot root(*this);
    UniqueHKey key;
    if (OpenKey(root.Get(), m_strKeyPath, KEY_SET_VALUE, key) != ERROR_SUCCESS) {
        return FALSE;
    }
    return ::RegDeleteValueW(key.Get(), valueName.c_str()) == ERROR_SUCCESS;
}

int CRegistry::GetSubKeyCount()
{
    CEffectiveRoot root(*this);
    UniqueHKey key;
    if (OpenKey(root.Get(), m_strKeyPath, KEY_READ, key) != ERROR_SUCCESS) {
        return -1;
    }
    DWORD count = 0;
    if (::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return -1;
    }
    return static_cast<int>(count);
}

BOOL CRegistry::EnumSubKey(int index, std::wstring& name)
{
    name.clear();
    if (index < 0) {
        return FALSE;
    }
    CEffectiveRoot root(*this);
    UniqueHKey key;
    if (OpenKey(root.Get(), m_strKeyPath, KEY_READ, key) != ERROR_SUCCESS) {
        return FALSE;
    }
    wchar_t buffer[NAME_CHARS] = {};
    if (::RegEnumKeyW(key.Get(), static_cast<DWORD>(index), buffer, NAME_CHARS) == ERROR_SUCCESS) {
        name = buffer;
    }
    return !name.empty();
}

int CRegistry::GetValueCount(const std::wstring& subPath)
{
    CEffectiveRoot root(*this);
    UniqueHKey key;
    if (OpenKey(root.Get(), PathWith(subPath), KEY_ALL_ACCESS, key) !=
        ERROR_SUCCESS) {
        return -1;
    }
    DWORD count = 0;
    if (::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                           nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return -1;
    }
    return static_cast<int>(count);
}

std::wstring CRegistry::EnumValueName(const std::wstring& subPath, int index)
{
    if (index < 0) {
        return std::wstring();
    }
    CEffectiveRoot root(*this);
    UniqueHKey key;
    if (OpenKey(root.Get(), PathWith(subPath), KEY_ALL_ACCESS, key) !=
        ERROR_SUCCESS) {
        return std::wstring();
    }
    wchar_t buffer[NAME_CHARS] = {};
    DWORD chars = NAME_CHARS;
    if (::RegEnumValueW(key.Get(), static_cast<DWORD>(index), buffer, &chars, nullptr, nullptr, nullptr,
                        nullptr) != ERROR_SUCCESS) {
        return std::wstring();
    }
    return std::wstring(buffer, chars);
}

BOOL CRegistry::KeyTreeHasLink(const std::wstring& path)
{
    CEffectiveRoot root(*this);
    const std::wstring normalized = NormalizeKeyPath(path);
    const REGSAM view = m_b64BitView ? KEY_WOW64_64KEY : 0;
    UniqueHKey parent;
    HKEY current = root.Get();
    KeyLinkCheck check = KEY_NO_LINK;
    size_t start = 0;
    while (check == KEY_NO_LINK && start < normalized.size()) {
        size_t end = normalized.find(L'\\', start);
        if (end == std::wstring::npos) {
            end = normalized.size();
        }
        UniqueHKey key;
        check = OpenWithoutFollowing(current, normalized.substr(start, end - start), view, key);
        parent = std::move(key);
        current = parent.Get();
        start = end + 1;
    }
    if (check == KEY_NO_LINK) {
        check = SubtreeLinkCheck(current, view, 0);
    }
    if (check == KEY_IS_LINK || check == KEY_UNCHECKED) {
        WriteLog(L"Registry key %s\\%s %s, not used", RootName(m_hRootKey), normalized.c_str(),
                 check == KEY_IS_LINK ? L"is or holds a registry link" : L"cannot be checked for registry links");
        return TRUE;
    }
    return FALSE;
}

BOOL CRegistry::DeleteKey(const std::wstring& path)
{
    // A path cut to fit the buffer would name another key, an ancestor of
    // the one meant.
    if (path.empty() || path.size() >= DELETE_PATH_CHARS) {
        ::OutputDebugStringW(L"  [DeleteKey]..Path too long for the delete buffer.\n");
        return FALSE;
    }
    // RegDeleteKeyW and the walk below would work on the key a link names.
    if (KeyTreeHasLink(path)) {
        return FALSE;
    }
    wchar_t buffer[DELETE_PATH_CHARS] = {};
    path.copy(buffer, DELETE_PATH_CHARS - 1);
    CEffectiveRoot root(*this);
    return DeleteKeyNodeRecurse(buffer, root.Get());
}

BOOL CRegistry::DeleteKeyNodeRecurse(wchar_t* pathBuffer, HKEY hRoot)
{
    if (DeleteSingleKey(pathBuffer)) {
        return TRUE;
    }
    UniqueHKey key;
    const LONG status = OpenKey(hRoot, pathBuffer, KEY_READ, key);
    if (status != ERROR_SUCCESS) {
        if (status == ERROR_FILE_NOT_FOUND) {
            ::OutputDebugStringW(L"  [DeleteKeyNodeRecurse]..Key not found.\n");
            return TRUE;
        }
        ::OutputDebugStringW(L"  [DeleteKeyNodeRecurse]..Error opening key.\n");
        return FALSE;
    }
    size_t length = wcslen(pathBuffer);
    if (length == 0 || pathBuffer[length - 1] != L'\\') {
        if (length + 1 >= DELETE_PATH_CHARS) {
            return FALSE;
        }
        pathBuffer[length++] = L'\\';
        pathBuffer[length] = L'\0';
    }
    const size_t end = length;
    BOOL result = TRUE;
    std::wstring previous;
    for (;;) {
        wchar_t name[NAME_CHARS] = {};
        DWORD chars = NAME_CHARS;
        if (::RegEnumKeyExW(key.Get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        // A subkey we may not open for deletion counts as missing, so its
        // recursion "succeeds" and leaves it at index 0: stop, not loop.
        if (previous == name) {
            result = FALSE;
            break;
        }
        previous = name;
        // A subkey whose full path would not fit cannot be deleted from here;
        // stop rather than retry index 0 for ever.
        if (end + chars >= DELETE_PATH_CHARS) {
            result = FALSE;
            break;
        }
        wcscpy(pathBuffer + end, name);
        if (!DeleteKeyNodeRecurse(pathBuffer, hRoot)) {
            result = FALSE;
            break;
        }
    }
    pathBuffer[end - 1] = L'\0';
    key.Reset();
    if (!result) {
        return FALSE;
    }
    return DeleteSingleKey(pathBuffer);
}

BOOL CRegistry::DeleteSingleKey(const std::wstring& path)
{
    if (!KeyExists(path, nullptr)) {
        return TRUE;
    }
    CEffectiveRoot root(*this);
    if (m_b64BitView) {
        using DeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
        CSystemLibrary advapi(L"Advapi32.dll");
        auto deleteKeyEx = advapi.Get<DeleteKeyExFn>("RegDeleteKeyExW");
        return deleteKeyEx != nullptr && deleteKeyEx(root.Get(), path.c_str(), KEY_WOW64_64KEY, 0) == ERROR_SUCCESS;
    }
    return ::RegDeleteKeyW(root.Get(), path.c_str()) == ERROR_SUCCESS;
}

BOOL CRegistry::CopyKey(HKEY hSourceRoot, HKEY hDestRoot, const std::wstring& sourcePath,
                        const std::wstring& destPath)
{
    // Copied into itself, SHCopyKeyW would recurse until the stack is gone.
    if (hSourceRoot == hDestRoot && IsSameOrInsideKey(destPath, sourcePath)) {
        ::OutputDebugStringW(L"  [CopyKey]..Destination is the source or lies inside it.\n");
        return FALSE;
    }
    CRegistry source;
    CRegistry dest;
    if (!IsPredefinedRoot(hSourceRoot)) {
        return FALSE;
    }
    source.m_hRootKey = hSourceRoot;
    if (!source.SetKey(sourcePath, FALSE)) {
        return FALSE;
    }
    if (!IsPredefinedRoot(hDestRoot)) {
        return FALSE;
    }
    dest.m_hRootKey = hDestRoot;
    // Neither read through a link (another key's values would be copied
    // into the user's reach) nor written through one.
    if (source.KeyTreeHasLink(sourcePath) || dest.KeyTreeHasLink(destPath)) {
        return FALSE;
    }
    // Asked again once made: a link planted meanwhile is refused too.
    if (!dest.SetKey(destPath, TRUE) || dest.KeyTreeHasLink(destPath)) {
        return FALSE;
    }
    CEffectiveRoot sourceRoot(source);
    CEffectiveRoot destRoot(dest);
    UniqueHKey sourceKey;
    UniqueHKey destKey;
    if (::RegOpenKeyExW(sourceRoot.Get(), sourcePath.c_str(), 0, KEY_ALL_ACCESS, sourceKey.Put()) != ERROR_SUCCESS ||
        ::RegOpenKeyExW(destRoot.Get(), destPath.c_str(), 0, KEY_ALL_ACCESS, destKey.Put()) != ERROR_SUCCESS) {
        return FALSE;
    }
    return ::SHCopyKeyW(sourceKey.Get(), L"", destKey.Get(), 0) == ERROR_SUCCESS;
}

std::wstring NormalizeKeyPath(const std::wstring& path)
{
    std::wstring normalized;
    size_t pos = 0;
    while (pos < path.size()) {
        const size_t start = path.find_first_not_of(L'\\', pos);
        if (start == std::wstring::npos) {
            break;
        }
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        if (!normalized.empty()) {
            normalized += L'\\';
        }
        normalized.append(path, start, end - start);
        pos = end;
    }
    return normalized;
}

bool IsSameOrInsideKey(const std::wstring& path, const std::wstring& ancestor)
{
    const std::wstring inner = NormalizeKeyPath(path);
    const std::wstring outer = NormalizeKeyPath(ancestor);
    if (inner.size() < outer.size()) {
        return false;
    }
    // The empty path is the root itself, which holds every key.
    if (outer.empty()) {
        return true;
    }
    if (!EqualsNoCase(inner.substr(0, outer.size()), outer)) {
        return false;
    }
    return inner.size() == outer.size() || inner[outer.size()] == L'\\';
}

BOOL DeleteKeyTree(const std::wstring& path, HKEY hRoot, BOOL b64BitView)
{
    if (!CRegistry::IsPredefinedRoot(hRoot)) {
        return TRUE;
    }
    CRegistry registry;
    registry.m_hRootKey = hRoot;
    registry.m_b64BitView = b64BitView;
    // Asked under the effective root, the hive the deletion works in: for
    // HKEY_CURRENT_USER that is the logged-on user's hive, not the program's.
    if (!registry.KeyExists(path, nullptr)) {
        return TRUE;
    }
    return registry.DeleteKey(path);
}

const wchar_t* RootName(HKEY hRoot)
{
    return hRoot == HKEY_CURRENT_USER ? L"HKCU" : L"HKLM";
}

}  // namespace oldscan
