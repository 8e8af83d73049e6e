#include "system/Registry.h"

#include <shlwapi.h>

#include <cstring>
#include <utility>
#include <vector>

#include "system/Log.h"
#include "system/Handles.h"
#include "system/SystemLibrary.h"
#include "system/Text.h"
#include "system/UserContext.h"

namespace oldscan {

namespace {

// The root an operation works under: the logged-on user's hive for
// HKEY_CURRENT_USER, else the key's root. Closed when the operation ends,
// unless it is a predefined root.
class CEffectiveRoot {
public:
    explicit CEffectiveRoot(HKEY root) : m_hKey(root == HKEY_CURRENT_USER ? OpenUserHive() : root) {}
    ~CEffectiveRoot()
    {
        if (!IsPredefinedRegistryRoot(m_hKey)) {
            ::RegCloseKey(m_hKey);
        }
    }
    CEffectiveRoot(const CEffectiveRoot&) = delete;
    CEffectiveRoot& operator=(const CEffectiveRoot&) = delete;

    HKEY Get() const { return m_hKey; }

private:
    static HKEY OpenUserHive()
    {
        CImpersonateUser user;
        HKEY hHive = nullptr;
        if (::RegOpenCurrentUser(KEY_ALL_ACCESS, &hHive) == ERROR_SUCCESS && hHive != nullptr) {
            return hHive;
        }
        return HKEY_CURRENT_USER;
    }

    HKEY m_hKey;
};

REGSAM Rights(const SRegKey& key, REGSAM rights)
{
    return key.view64 ? (rights | KEY_WOW64_64KEY) : rights;
}

// The key opened under its effective root for one operation.
class COpenKey {
public:
    COpenKey(const SRegKey& key, REGSAM rights) : m_root(key.root)
    {
        m_status = ::RegOpenKeyExW(m_root.Get(), key.path.c_str(), 0, Rights(key, rights), m_key.Put());
    }
    LONG Status() const { return m_status; }
    HKEY Get() const { return m_key.Get(); }

private:
    CEffectiveRoot m_root;
    UniqueHKey m_key;
    LONG m_status;
};

// The name that `enumerate` gives into a buffer of the longest name, on the
// opened key.
template <typename Enumerate>
LONG EnumName(const SRegKey& key, REGSAM rights, std::wstring& name, Enumerate enumerate)
{
    name.clear();
    COpenKey open(key, rights);
    if (open.Status() != ERROR_SUCCESS) {
        return open.Status();
    }
    wchar_t buffer[CRegistry::NAME_CHARS] = {};
    DWORD chars = CRegistry::NAME_CHARS;
    const LONG status = enumerate(open.Get(), buffer, &chars);
    if (status == ERROR_SUCCESS) {
        name.assign(buffer, chars);
    }
    return status;
}

class CRealRegistry final : public IRegistryBackend {
public:
    LONG Open(const SRegKey& key, REGSAM rights) override { return COpenKey(key, rights).Status(); }

    LONG Create(const SRegKey& key) override
    {
        CEffectiveRoot root(key.root);
        UniqueHKey created;
        return ::RegCreateKeyExW(root.Get(), key.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 Rights(key, KEY_ALL_ACCESS), nullptr, created.Put(), nullptr);
    }

    LONG QueryValue(const SRegKey& key, REGSAM rights, const std::wstring& name, DWORD* type,
                    std::vector<BYTE>* data, DWORD maxBytes) override
    {
        COpenKey open(key, rights);
        if (open.Status() != ERROR_SUCCESS) {
            return open.Status();
        }
        if (data == nullptr) {
            return ::RegQueryValueExW(open.Get(), name.c_str(), nullptr, type, nullptr, nullptr);
        }
        data->assign(maxBytes, 0);
        DWORD bytes = maxBytes;
        const LONG status = ::RegQueryValueExW(open.Get(), name.c_str(), nullptr, type,
                                               maxBytes > 0 ? data->data() : nullptr, &bytes);
        data->resize(status == ERROR_SUCCESS ? bytes : 0);
        return status;
    }

    LONG SetValue(const SRegKey& key, const std::wstring& name, DWORD type, const std::vector<BYTE>& data) override
    {
        COpenKey open(key, KEY_WRITE);
        if (open.Status() != ERROR_SUCCESS) {
            return open.Status();
        }
        return ::RegSetValueExW(open.Get(), name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    }

    LONG DeleteValue(const SRegKey& key, const std::wstring& name) override
    {
        COpenKey open(key, KEY_SET_VALUE);
        if (open.Status() != ERROR_SUCCESS) {
            return open.Status();
        }
        return ::RegDeleteValueW(open.Get(), name.c_str());
    }

    LONG CountSubKeys(const SRegKey& key, REGSAM rights, DWORD* count) override
    {
        COpenKey open(key, rights);
        if (open.Status() != ERROR_SUCCESS) {
            return open.Status();
        }
        return ::RegQueryInfoKeyW(open.Get(), nullptr, nullptr, nullptr, count, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
    }

    LONG CountValues(const SRegKey& key, REGSAM rights, DWORD* count) override
    {
        COpenKey open(key, rights);
        if (open.Status() != ERROR_SUCCESS) {
            return open.Status();
        }
        return ::RegQueryInfoKeyW(open.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, count, nullptr,
                                  nullptr, nullptr, nullptr);
    }

    LONG EnumSubKey(const SRegKey& key, REGSAM rights, DWORD index, std::wstring& name) override
    {
        return EnumName(key, rights, name, [index](HKEY open, wchar_t* buffer, DWORD* chars) {
            return ::RegEnumKeyExW(open, index, buffer, chars, nullptr, nullptr, nullptr, nullptr);
        });
    }

    LONG EnumValue(const SRegKey& key, REGSAM rights, DWORD index, std::wstring& name) override
    {
        return EnumName(key, rights, name, [index](HKEY open, wchar_t* buffer, DWORD* chars) {
            return ::RegEnumValueW(open, index, buffer, chars, nullptr, nullptr, nullptr, nullptr);
        });
    }

    LONG DeleteKey(const SRegKey& key) override
    {
        CEffectiveRoot root(key.root);
        if (key.view64) {
            using DeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
            CSystemLibrary advapi(L"Advapi32.dll");
            auto deleteKeyEx = advapi.Get<DeleteKeyExFn>("RegDeleteKeyExW");
            return deleteKeyEx != nullptr ? deleteKeyEx(root.Get(), key.path.c_str(), KEY_WOW64_64KEY, 0)
                                          : ERROR_PROC_NOT_FOUND;
        }
        return ::RegDeleteKeyW(root.Get(), key.path.c_str());
    }

    BOOL DeleteTree(const SRegKey& key) override
    {
        wchar_t buffer[CRegistry::DELETE_PATH_CHARS] = {};
        key.path.copy(buffer, CRegistry::DELETE_PATH_CHARS - 1);
        return DeleteNodeRecurse(key, buffer);
    }

    LONG CopyTree(const SRegKey& source, const SRegKey& dest) override
    {
        COpenKey sourceKey(SRegKey{source.root, FALSE, source.path}, KEY_ALL_ACCESS);
        COpenKey destKey(SRegKey{dest.root, FALSE, dest.path}, KEY_ALL_ACCESS);
        if (sourceKey.Status() != ERROR_SUCCESS) {
            return sourceKey.Status();
        }
        if (destKey.Status() != ERROR_SUCCESS) {
            return destKey.Status();
        }
        return ::SHCopyKeyW(sourceKey.Get(), L"", destKey.Get(), 0);
    }

    void HoldRunRecord(const SRegKey&) override {}
    void NameRunRecord(const SRegKey&, const wchar_t*) override {}

private:
    // Only "not found" means absent: a key that refuses us is still there.
    BOOL DeleteSingle(const SRegKey& key)
    {
        if (Open(key, KEY_READ) == ERROR_FILE_NOT_FOUND) {
            return TRUE;
        }
        return DeleteKey(key) == ERROR_SUCCESS;
    }

    // `pathBuffer` holds DELETE_PATH_CHARS characters and serves as working space.
    BOOL DeleteNodeRecurse(const SRegKey& base, wchar_t* pathBuffer)
    {
        const SRegKey node{base.root, base.view64, pathBuffer};
        if (DeleteSingle(node)) {
            return TRUE;
        }
        const LONG status = Open(node, KEY_READ);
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
            if (length + 1 >= CRegistry::DELETE_PATH_CHARS) {
                return FALSE;
            }
            pathBuffer[length++] = L'\\';
            pathBuffer[length] = L'\0';
        }
        const size_t end = length;
        BOOL result = TRUE;
        std::wstring previous;
        for (;;) {
            std::wstring name;
            if (EnumSubKey(node, KEY_READ, 0, name) != ERROR_SUCCESS) {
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
            if (end + name.size() >= CRegistry::DELETE_PATH_CHARS) {
                result = FALSE;
                break;
            }
            wcscpy(pathBuffer + end, name.c_str());
            if (!DeleteNodeRecurse(base, pathBuffer)) {
                result = FALSE;
                break;
            }
        }
        pathBuffer[end - 1] = L'\0';
        if (!result) {
            return FALSE;
        }
        return DeleteSingle(SRegKey{base.root, base.view64, pathBuffer});
    }
};

CRealRegistry g_realRegistry;
IRegistryBackend* g_registry = &g_realRegistry;

std::vector<BYTE> DwordBytes(DWORD value)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
    return std::vector<BYTE>(bytes, bytes + sizeof(value));
}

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

IRegistryBackend& RegistryBackend()
{
    return *g_registry;
}

IRegistryBackend& RealRegistryBackend()
{
    return g_realRegistry;
}

void InstallRegistryBackend(IRegistryBackend* backend)
{
    g_registry = backend != nullptr ? backend : &g_realRegistry;
}

std::wstring DescribeKey(const SRegKey& key)
{
    const wchar_t* root = key.root == HKEY_CURRENT_USER    ? L"HKCU"
                          : key.root == HKEY_LOCAL_MACHINE ? L"HKLM"
                          : key.root == HKEY_CLASSES_ROOT  ? L"HKCR"
                                                           : L"HKU";
    return Format(L"%s\\%s%s", root, key.path.c_str(), key.view64 ? L" (64-bit view)" : L"");
}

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

SRegKey CRegistry::Key(const std::wstring& path) const
{
    return SRegKey{m_hRootKey, m_b64BitView, path};
}

std::wstring CRegistry::PathWith(const std::wstring& subPath) const
{
    return subPath.empty() ? m_strKeyPath : m_strKeyPath + L"\\" + subPath;
}

BOOL CRegistry::SetKey(const std::wstring& path, BOOL bCreate)
{
    if (path.empty()) {
        m_strKeyPath.clear();
        return TRUE;
    }
    if (bCreate) {
        if (RegistryBackend().Create(Key(path)) != ERROR_SUCCESS) {
            return FALSE;
        }
    } else {
        m_nLastError = RegistryBackend().Open(Key(path), KEY_READ);
        if (m_nLastError != ERROR_SUCCESS) {
            return FALSE;
        }
    }
    m_strKeyPath = path;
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
    SRegKey key = Key(path);
    if (hRoot != nullptr) {
        key.root = hRoot;
    }
    return IsPresent(RegistryBackend().Open(key, KEY_READ));
}

BOOL CRegistry::ValueExists(const std::wstring& valueName)
{
    return RegistryBackend().QueryValue(Key(m_strKeyPath), KEY_ALL_ACCESS, valueName, nullptr, nullptr, 0) ==
           ERROR_SUCCESS;
}

DWORD CRegistry::GetDataType(const std::wstring& valueName, const std::wstring& subPath)
{
    DWORD type = 0;
    m_nLastError = RegistryBackend().QueryValue(Key(PathWith(subPath)), KEY_QUERY_VALUE, valueName, &type, nullptr, 0);
    return m_nLastError == ERROR_SUCCESS ? type : 0;
}

std::wstring CRegistry::ReadString(const std::wstring& valueName, const std::wstring& subPath)
{
    const DWORD type = GetDataType(valueName, subPath);
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return std::wstring();
    }
    std::vector<BYTE> data;
    m_nLastError =
        RegistryBackend().QueryValue(Key(PathWith(subPath)), KEY_READ, valueName, nullptr, &data, STRING_DATA_BYTES);
    if (m_nLastError != ERROR_SUCCESS) {
        return std::wstring();
    }
    const size_t chars = data.size() / sizeof(wchar_t);
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), chars);
    const size_t nul = text.find(L'\0');
    return nul == std::wstring::npos ? text : text.substr(0, nul);
}

DWORD CRegistry::ReadDword(const std::wstring& valueName, DWORD dwDefault)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (RegistryBackend().QueryValue(Key(m_strKeyPath), KEY_READ, valueName, &type, &data, sizeof(DWORD)) !=
        ERROR_SUCCESS) {
        return dwDefault;
    }
    // Only a 32-bit number counts: the text "0" is four bytes too and would
    // read as 48.
    if ((type != REG_DWORD && type != REG_BINARY) || data.size() != sizeof(DWORD)) {
        ::OutputDebugStringW(L"  [ReadDword]..Value is not a 32-bit number, default used.\n");
        return dwDefault;
    }
    DWORD value = 0;
    memcpy(&value, data.data(), sizeof(value));
    return value;
}

BOOL CRegistry::WriteDword(const std::wstring& valueName, DWORD value)
{
    return RegistryBackend().SetValue(Key(m_strKeyPath), valueName, REG_DWORD, DwordBytes(value)) == ERROR_SUCCESS;
}

BOOL CRegistry::WriteString(const std::wstring& valueName, const std::wstring& value)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(value.c_str());
    const std::vector<BYTE> data(bytes, bytes + (value.size() + 1) * sizeof(wchar_t));
    return RegistryBackend().SetValue(Key(m_strKeyPath), valueName, REG_SZ, data) == ERROR_SUCCESS;
}

BOOL CRegistry::DeleteValue(const std::wstring& valueName)
{
    return RegistryBackend().DeleteValue(Key(m_strKeyPath), valueName) == ERROR_SUCCESS;
}

int CRegistry::GetSubKeyCount()
{
    DWORD count = 0;
    if (RegistryBackend().CountSubKeys(Key(m_strKeyPath), KEY_READ, &count) != ERROR_SUCCESS) {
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
    RegistryBackend().EnumSubKey(Key(m_strKeyPath), KEY_READ, static_cast<DWORD>(index), name);
    return !name.empty();
}

int CRegistry::GetValueCount(const std::wstring& subPath)
{
    DWORD count = 0;
    if (RegistryBackend().CountValues(Key(PathWith(subPath)), KEY_ALL_ACCESS, &count) != ERROR_SUCCESS) {
        return -1;
    }
    return static_cast<int>(count);
}

std::wstring CRegistry::EnumValueName(const std::wstring& subPath, int index)
{
    if (index < 0) {
        return std::wstring();
    }
    std::wstring name;
    RegistryBackend().EnumValue(Key(PathWith(subPath)), KEY_ALL_ACCESS, static_cast<DWORD>(index), name);
    return name;
}

BOOL CRegistry::KeyTreeHasLink(const std::wstring& path)
{
    CEffectiveRoot root(m_hRootKey);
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
    return RegistryBackend().DeleteTree(Key(path));
}

void CRegistry::HoldAsRunRecord()
{
    RegistryBackend().HoldRunRecord(Key(m_strKeyPath));
}

void CRegistry::NameAsRunRecord(const wchar_t* what)
{
    RegistryBackend().NameRunRecord(Key(m_strKeyPath), what);
}

BOOL CRegistry::DeleteSingleKey(const std::wstring& path)
{
    if (!KeyExists(path, nullptr)) {
        return TRUE;
    }
    return RegistryBackend().DeleteKey(Key(path)) == ERROR_SUCCESS;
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
    if (!IsPredefinedRegistryRoot(hSourceRoot)) {
        return FALSE;
    }
    source.m_hRootKey = hSourceRoot;
    if (!source.SetKey(sourcePath, FALSE)) {
        return FALSE;
    }
    if (!IsPredefinedRegistryRoot(hDestRoot)) {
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
    return RegistryBackend().CopyTree(source.Key(sourcePath), dest.Key(destPath)) == ERROR_SUCCESS;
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
    if (!IsPredefinedRegistryRoot(hRoot)) {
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
