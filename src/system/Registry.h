// Registry access, key by key: every operation opens the key it needs, does
// one thing and closes it again, so no key handle lives between two calls.
// Every operation goes through the installed backend (system/RegistryBackend.h).
// A root of HKEY_CURRENT_USER means the hive of the logged-on user (the
// program may run elevated under another account).
#pragma once

#include <windows.h>

#include <string>

#include "system/RegistryBackend.h"

namespace oldscan {

class CRegistry {
public:
    static constexpr size_t NAME_CHARS = 260;
    static constexpr size_t DELETE_PATH_CHARS = 520;
    static constexpr DWORD STRING_DATA_BYTES = 2048;

    CRegistry();
    virtual ~CRegistry();

    BOOL SetKey(const std::wstring& path, BOOL bCreate);
    // FALSE only when the key is not found; a key that refuses access exists.
    BOOL KeyExists(const std::wstring& path, HKEY hRoot = nullptr);
    BOOL ValueExists(const std::wstring& valueName);
    DWORD GetDataType(const std::wstring& valueName, const std::wstring& subPath = std::wstring());
    std::wstring ReadString(const std::wstring& valueName, const std::wstring& subPath = std::wstring());
    DWORD ReadDword(const std::wstring& valueName, DWORD dwDefault);
    BOOL WriteDword(const std::wstring& valueName, DWORD value);
    BOOL WriteString(const std::wstring& valueName, const std::wstring& value);
    BOOL DeleteValue(const std::wstring& valueName);
    int GetSubKeyCount();
    BOOL EnumSubKey(int index, std::wstring& name);
    int GetValueCount(const std::wstring& subPath = std::wstring());
    std::wstring EnumValueName(const std::wstring& subPath, int index);
    BOOL DeleteKey(const std::wstring& path);
    BOOL DeleteSingleKey(const std::wstring& path);

    static BOOL CopyKey(HKEY hSourceRoot, HKEY hDestRoot, const std::wstring& sourcePath,
                        const std::wstring& destPath);
    // Whether the key at `path`, a key on the way to it or a key in its tree
    // is a registry link, or cannot be opened to tell (a missing key is
    // none). Keys are opened with REG_OPTION_OPEN_LINK, so no link is
    // followed while looking. A user may plant links in his own hive: a copy
    // into one, or a delete through one, would work on the key it names.
    BOOL KeyTreeHasLink(const std::wstring& path);
    // The key set last is the run's own record (IRegistryBackend::HoldRunRecord):
    // held before it is written, named once as `what` when it is.
    void HoldAsRunRecord();
    void NameAsRunRecord(const wchar_t* what);

    LONG m_nLastError;
    HKEY m_hRootKey;
    std::wstring m_strKeyPath;
    BOOL m_bNoFlush;
    BOOL m_b64BitView;

private:
    SRegKey Key(const std::wstring& path) const;
    std::wstring PathWith(const std::wstring& subPath) const;
};

// Deletes the key tree at `path` under `hRoot` in the chosen view if it
// exists. TRUE when it did not exist or was deleted; a root other than the
// four predefined ones deletes nothing and gives TRUE.
BOOL DeleteKeyTree(const std::wstring& path, HKEY hRoot, BOOL b64BitView);

// A key path as the registry reads it: leading, trailing and doubled
// backslashes dropped ("\A\\B\" is "A\B"). Letter case is kept; key names
// compare without regard to it.
std::wstring NormalizeKeyPath(const std::wstring& path);

// Whether `path` names the key `ancestor` or one inside it (normalized,
// letter case ignored).
bool IsSameOrInsideKey(const std::wstring& path, const std::wstring& ancestor);

// "HKCU" or "HKLM", for log lines.
const wchar_t* RootName(HKEY hRoot);

}  // namespace oldscan
