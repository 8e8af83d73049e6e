// What CRegistry does to the registry, one operation at a time, on a key
// named by its root, view and path: the real registry, or a plan's overlay
// of it (system/PlanRegistry.h). The entry installs the one of the run
// before any step runs; every CRegistry goes through it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "system/RegKey.h"

namespace oldscan {

class IRegistryBackend {
public:
    virtual ~IRegistryBackend() = default;

    // Each returns the registry's own status (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ...).
    virtual LONG Open(const SRegKey& key, REGSAM rights) = 0;
    virtual LONG Create(const SRegKey& key) = 0;
    // With `data` null only the type is asked for; data longer than `maxBytes` gives ERROR_MORE_DATA.
    virtual LONG QueryValue(const SRegKey& key, REGSAM rights, const std::wstring& name, DWORD* type,
                            std::vector<BYTE>* data, DWORD maxBytes) = 0;
    virtual LONG SetValue(const SRegKey& key, const std::wstring& name, DWORD type,
                          const std::vector<BYTE>& data) = 0;
    virtual LONG DeleteValue(const SRegKey& key, const std::wstring& name) = 0;
    virtual LONG CountSubKeys(const SRegKey& key, REGSAM rights, DWORD* count) = 0;
    virtual LONG CountValues(const SRegKey& key, REGSAM rights, DWORD* count) = 0;
    virtual LONG EnumSubKey(const SRegKey& key, REGSAM rights, DWORD index, std::wstring& name) = 0;
    virtual LONG EnumValue(const SRegKey& key, REGSAM rights, DWORD index, std::wstring& name) = 0;
    // The key alone; it fails while it has subkeys.
    virtual LONG DeleteKey(const SRegKey& key) = 0;
    // The key and everything below it; TRUE when it is gone or was never there.
    virtual BOOL DeleteTree(const SRegKey& key) = 0;
    // SHCopyKeyW of the source's values and subkeys into the destination, which exists.
    virtual LONG CopyTree(const SRegKey& source, const SRegKey& dest) = 0;

    // The run's own record at `key`, which the run writes, changes and
    // removes again itself: once held, none of its changes is named one by
    // one; NameRunRecord names it once, as `what` with the values it holds,
    // after it is written. The real registry names nothing.
    virtual void HoldRunRecord(const SRegKey& key) = 0;
    virtual void NameRunRecord(const SRegKey& key, const wchar_t* what) = 0;
};

// The registry the run works on.
IRegistryBackend& RegistryBackend();
// The real registry, which a plan reads through.
IRegistryBackend& RealRegistryBackend();
// Installed by the entry once, before any step runs; null puts the real one back.
void InstallRegistryBackend(IRegistryBackend* backend);

// "HKLM\<path>" (with " (64-bit view)" for that view), for log lines.
std::wstring DescribeKey(const SRegKey& key);

}  // namespace oldscan
