// A plan's registry: reads go through to the real registry, writes and
// deletions stay in an overlay in memory, so that a later step sees what an
// earlier one did, and each change held back is logged as "would ...".
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "system/RegistryBackend.h"

namespace oldscan {

class CPlanRegistry final : public IRegistryBackend {
public:
    explicit CPlanRegistry(IRegistryBackend& real) : m_real(real) {}

    LONG Open(const SRegKey& key, REGSAM rights) override;
    LONG Create(const SRegKey& key) override;
    LONG QueryValue(const SRegKey& key, REGSAM rights, const std::wstring& name, DWORD* type,
                    std::vector<BYTE>* data, DWORD maxBytes) override;
    LONG SetValue(const SRegKey& key, const std::wstring& name, DWORD type, const std::vector<BYTE>& data) override;
    LONG DeleteValue(const SRegKey& key, const std::wstring& name) override;
    LONG CountSubKeys(const SRegKey& key, REGSAM rights, DWORD* count) override;
    LONG CountValues(const SRegKey& key, REGSAM rights, DWORD* count) override;
    LONG EnumSubKey(const SRegKey& key, REGSAM rights, DWORD index, std::wstring& name) override;
    LONG EnumValue(const SRegKey& key, REGSAM rights, DWORD index, std::wstring& name) override;
    LONG DeleteKey(const SRegKey& key) override;
    BOOL DeleteTree(const SRegKey& key) override;
    LONG CopyTree(const SRegKey& source, const SRegKey& dest) override;
    void HoldRunRecord(const SRegKey& key) override;
    void NameRunRecord(const SRegKey& key, const wchar_t* what) override;

    // What a program that the plan starts would do to the registry when it
    // succeeds, not logged again: a key goes, a text value is written.
    void RemoveQuietly(const SRegKey& key);
    void PutQuietly(const SRegKey& key, const std::wstring& name, const std::wstring& text);

private:
    struct Value {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };
    // A key the plan touched. `fresh`: what the real registry holds there and
    // below is hidden (the key was deleted, or created where none was).
    struct Node {
        bool exists = true;
        bool fresh = false;
        std::wstring name;  // as first written, for enumeration
        std::map<std::wstring, std::unique_ptr<Value>> values;  // by lower-case name; null: deleted
        std::map<std::wstring, std::wstring> valueNames;        // lower-case name to name as written
    };
    enum class Where { Absent, Overlay, Real };

    static std::wstring Id(const SRegKey& key);
    Where Locate(const SRegKey& key, REGSAM rights, LONG* status);
    bool HidesReal(const SRegKey& key) const;
    Node* Find(const SRegKey& key);
    Node& Touch(const SRegKey& key);
    std::vector<std::wstring> SubKeys(const SRegKey& key, REGSAM rights);
    std::vector<std::wstring> ValueNames(const SRegKey& key, REGSAM rights);
    void CreateQuietly(const SRegKey& key);
    void Forget(const SRegKey& key);
    void CopyInto(const SRegKey& source, const SRegKey& dest);

    bool IsHeld(const SRegKey& key) const;

    IRegistryBackend& m_real;
    std::map<std::wstring, Node> m_nodes;  // by Id
    std::set<std::wstring> m_heldRecords;  // by Id
    std::set<std::wstring> m_namedRecords;  // by Id
    // The subkeys and value names of the keys walked since the last change:
    // a walk asks for them one index at a time.
    std::map<std::wstring, std::vector<std::wstring>> m_subKeys;
    std::map<std::wstring, std::vector<std::wstring>> m_valueNames;
};

}  // namespace oldscan
