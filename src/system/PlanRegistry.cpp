/*
 * Answers registry calls by laying m_nodes, the keys touched so far, over the real backend. Locate
 * decides whether a key is absent, has a node of its own or is left to the real registry. Value
 * reads look in the node first and fall through to m_real unless a deleted or fresh key on the
 * path hides it. Changes pass through Touch, CreateQuietly or Forget, which also empty the cached
 * name lists, so that the next enumeration sees them. A node that is not fresh holds only the
 * differences from the real key.
 */
#include "system/PlanRegistry.h"

#include <algorithm>

#include "system/Log.h"
#include "system/Registry.h"
#include "system/Text.h"

namespace oldscan {

namespace {

// 1,048,576 bytes, the limit CopyInto gives QueryValue; a value whose query fails is not copied.
const DWORD LARGEST_VALUE_BYTES = 1 << 20;

// An empty path gives no parts, so the loops over prefixes do nothing for a root key. For the last
// part, end is the size of the string, and start = end + 1 then ends the loop.
std::vector<std::wstring> PathParts(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    const std::wstring normalized = NormalizeKeyPath(path);
    size_t start = 0;
    while (start < normalized.size()) {
        size_t end = normalized.find(L'\\', start);
        if (end == std::wstring::npos) {
            end = normalized.size();
        }
        parts.push_back(normalized.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Directly below a root the name stands alone: a leading backslash would give a different path.
SRegKey Below(const SRegKey& key, const std::wstring& name)
{
    return SRegKey{key.root, key.view64, key.path.empty() ? name : key.path + L"\\" + name};
}

bool ContainsNoCase(const std::vector<std::wstring>& names, const std::wstring& name)
{
    return std::any_of(names.begin(), names.end(), [&name](const std::wstring& n) { return EqualsNoCase(n, name); });
}

// For the log only. A REG_DWORD is shown as a number only if it has exactly four bytes, otherwise
// by type and size. Text is cut at its first NUL, as the stored data normally includes the
// terminator.
std::wstring DescribeValue(DWORD type, const std::vector<BYTE>& data)
{
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD value = 0;
        memcpy(&value, data.data(), sizeof(value));
        return Format(L"%u", static_cast<unsigned int>(value));
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
        const size_t nul = text.find(L'\0');
        return L"\"" + (nul == std::wstring::npos ? text : text.substr(0, nul)) + L"\"";
    }
    return Format(L"(type %u, %u bytes)", static_cast<unsigned int>(type), static_cast<unsigned int>(data.size()));
}

}  // namespace

// The map key of a registry key: root handle, view and lower-cased path, so that spelling in
// another case meets the same node while the two views stay apart. Software\Foo in the 64-bit view
// ends in "|1|software\foo", and Software\Foo\Bar continues it with "\bar"; Forget and SubKeys
// find keys below by that prefix.
std::wstring CPlanRegistry::Id(const SRegKey& key)
{
    return Format(L"%p|%d|", static_cast<void*>(key.root), key.view64 ? 1 : 0) + ToLower(NormalizeKeyPath(key.path));
}

CPlanRegistry::Node* CPlanRegistry::Find(const SRegKey& key)
{
    auto found = m_nodes.find(Id(key));
    return found == m_nodes.end() ? nullptr : &found->second;
}

// Checks the key itself and each key above it. After A is deleted, or created where none was,
// nothing real may show through at A\B either, even though A\B has no node.
bool CPlanRegistry::HidesReal(const SRegKey& key) const
{
    SRegKey prefix{key.root, key.view64, std::wstring()};
    for (const std::wstring& part : PathParts(key.path)) {
        prefix = Below(prefix, part);
        auto found = m_nodes.find(Id(prefix));
        if (found != m_nodes.end() && (!found->second.exists || found->second.fresh)) {
            return true;
        }
    }
    return false;
}

// Walks from the top key down, so a deleted ancestor settles the answer before the real registry
// is asked. Callers need both results: Where tells which layer holds the key, and status whether
// it could be opened.
CPlanRegistry::Where CPlanRegistry::Locate(const SRegKey& key, REGSAM rights, LONG* status)
{
    *status = ERROR_SUCCESS;
    const std::vector<std::wstring> parts = PathParts(key.path);
    SRegKey prefix{key.root, key.view64, std::wstring()};
    bool hidden = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        prefix = Below(prefix, parts[i]);
        const Node* node = Find(prefix);
        if (node == nullptr) {
            continue;
        }
        if (!node->exists) {
            *status = ERROR_FILE_NOT_FOUND;
            return Where::Absent;
        }
        if (i + 1 == parts.size()) {
            return Where::Overlay;
        }
        // Not yet an answer, since a deeper node may be the key itself. With A fresh and A\B
        // created in the plan, A\B is Overlay, but A\C, which has no node, is Absent.
        hidden = hidden || node->fresh;
    }
    if (hidden) {
        *status = ERROR_FILE_NOT_FOUND;
        return Where::Absent;
    }
    *status = m_real.Open(key, rights);
    // Other failures, such as a denied access, still count as Real: the key may be there, and
    // status carries the error.
    return *status == ERROR_FILE_NOT_FOUND ? Where::Absent : Where::Real;
}

// Gets the node to change, making one if needed. A node made here is not fresh, so the real values
// and subkeys go on showing beside the change. It doesn't revive a deleted key: callers make sure
// first that the key exists.
CPlanRegistry::Node& CPlanRegistry::Touch(const SRegKey& key)
{
    m_subKeys.clear();
    m_valueNames.clear();
    Node& node = m_nodes[Id(key)];
    if (node.name.empty()) {
        const std::vector<std::wstring> parts = PathParts(key.path);
        node.name = parts.empty() ? std::wstring() : parts.back();
    }
    return node;
}

// Creates the absent keys of the path from the top down, each step seeing the parents made before
// it. If only A exists for A\B\C, then B and C get fresh nodes and A gets none.
void CPlanRegistry::CreateQuietly(const SRegKey& key)
{
    m_subKeys.clear();
    m_valueNames.clear();
    SRegKey prefix{key.root, key.view64, std::wstring()};
    for (const std::wstring& part : PathParts(key.path)) {
        prefix = Below(prefix, part);
        LONG status = ERROR_SUCCESS;
        if (Locate(prefix, KEY_READ, &status) == Where::Absent) {
            Node& node = m_nodes[Id(prefix)];
            // Replaces the node that Forget may have left, along with its exists = false. Setting
            // fresh keeps the deleted key's real content hidden after it is created again.
            node = Node();
            node.fresh = true;
            node.name = part;
        }
    }
}

// Drops what the overlay holds at and below the key, then leaves a node marked as not existing.
// Without that node the real key would reappear.
void CPlanRegistry::Forget(const SRegKey& key)
{
    m_subKeys.clear();
    m_valueNames.clear();
    const std::wstring id = Id(key);
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        // The backslash test keeps siblings apart: deleting Software\Foo must not take
        // Software\Foobar with it.
        const bool below = it->first.size() > id.size() && it->first.compare(0, id.size(), id) == 0 &&
                           it->first[id.size()] == L'\\';
        it = (it->first == id || below) ? m_nodes.erase(it) : std::next(it);
    }
    Node& tombstone = m_nodes[id];
    tombstone.exists = false;
}

void CPlanRegistry::RemoveQuietly(const SRegKey& key)
{
    Forget(key);
}

void CPlanRegistry::PutQuietly(const SRegKey& key, const std::wstring& name, const std::wstring& text)
{
    CreateQuietly(key);
    Node& node = Touch(key);
    std::unique_ptr<Value> value(new Value);
    value->type = REG_SZ;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    // The size of REG_SZ data includes the terminator: "ab" is stored as 3 characters, 6 bytes.
    value->data.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
    node.values[ToLower(name)] = std::move(value);
    node.valueNames[ToLower(name)] = name;
}

LONG CPlanRegistry::Open(const SRegKey& key, REGSAM rights)
{
    LONG status = ERROR_SUCCESS;
    Locate(key, rights, &status);
    return status;
}

LONG CPlanRegistry::Create(const SRegKey& key)
{
    // Quietly: what is written into the key names it.
    LONG status = ERROR_SUCCESS;
    if (Locate(key, KEY_READ, &status) == Where::Absent) {
        CreateQuietly(key);
    }
    return ERROR_SUCCESS;
}

// Asks the overlay first, then the real key, unless that is hidden. A null data pointer asks only
// whether the value exists and of what type, and maxBytes then plays no part; DeleteValue relies
// on this when it passes 0.
LONG CPlanRegistry::QueryValue(const SRegKey& key, REGSAM rights, const std::wstring& name, DWORD* type,
                               std::vector<BYTE>* data, DWORD maxBytes)
{
    LONG status = ERROR_SUCCESS;
    const Where where = Locate(key, rights, &status);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const Node* node = where == Where::Overlay ? Find(key) : nullptr;
    if (node != nullptr) {
        auto found = node->values.find(ToLower(name));
        if (found != node->values.end()) {
            // A null entry marks a value the plan deleted. It must end the search here, or the
            // real value would be found again.
            if (!found->second) {
                return ERROR_FILE_NOT_FOUND;
            }
            if (type != nullptr) {
                *type = found->second->type;
            }
            if (data != nullptr) {
                // When the data is too large the type has already been set, but data comes back
                // empty.
                if (found->second->data.size() > maxBytes) {
                    data->clear();
                    return ERROR_MORE_DATA;
                }
                *data = found->second->data;
            }
            return ERROR_SUCCESS;
        }
    }
    if (HidesReal(key) || (node != nullptr && node->fresh)) {
        return ERROR_FILE_NOT_FOUND;
    }
    return m_real.QueryValue(key, rights, name, type, data, maxBytes);
}

// The key must exist already: unlike PutQuietly, this doesn't create it. For a held record no line
// is logged here, as NameRunRecord names the record as a whole.
LONG CPlanRegistry::SetValue(const SRegKey& key, const std::wstring& name, DWORD type, const std::vector<BYTE>& data)
{
    LONG status = ERROR_SUCCESS;
    if (Locate(key, KEY_READ, &status) == Where::Absent) {
        return status;
    }
    if (!IsHeld(key)) {
        WriteLog(L"would set %s: %s=%s", DescribeKey(key).c_str(), name.c_str(), DescribeValue(type, data).c_str());
    }
    Node& node = Touch(key);
    std::unique_ptr<Value> value(new Value);
    value->type = type;
    value->data = data;
    node.values[ToLower(name)] = std::move(value);
    node.valueNames[ToLower(name)] = name;
    return ERROR_SUCCESS;
}

LONG CPlanRegistry::DeleteValue(const SRegKey& key, const std::wstring& name)
{
    // Finds out whether the value is there in either layer, so that deleting a missing one returns
    // the error and logs nothing.
    const LONG status = QueryValue(key, KEY_READ, name, nullptr, nullptr, 0);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!IsHeld(key)) {
        WriteLog(L"would delete %s: %s", DescribeKey(key).c_str(), name.c_str());
    }
    Node& node = Touch(key);
    // The null entry stays in the map to hide a real value of that name. valueNames is filled
    // along with it because ValueNames looks up each entry of values there with at(), which throws
    // on a missing name.
    node.values[ToLower(name)].reset();
    node.valueNames[ToLower(name)] = name;
    return ERROR_SUCCESS;
}

// Merges both layers: first the real subkeys that the plan has not deleted, then those that only
// the overlay has. The rights are part of the cache id because the real enumeration is made with
// them. The list stays as it is until the plan's next change.
std::vector<std::wstring> CPlanRegistry::SubKeys(const SRegKey& key, REGSAM rights)
{
    const std::wstring cacheId = Id(key) + Format(L"|%lx", static_cast<unsigned long>(rights));
    auto cached = m_subKeys.find(cacheId);
    if (cached != m_subKeys.end()) {
        return cached->second;
    }
    // The reference stays valid while the list is filled, since neither Find nor HidesReal touches
    // the cache.
    std::vector<std::wstring>& names = m_subKeys[cacheId];
    const Node* node = Find(key);
    if (!HidesReal(key) && (node == nullptr || !node->fresh)) {
        std::wstring name;
        for (DWORD i = 0; m_real.EnumSubKey(key, rights, i, name) == ERROR_SUCCESS; ++i) {
            const Node* child = Find(Below(key, name));
            if (child == nullptr || child->exists) {
                names.push_back(name);
            }
        }
    }
    const std::wstring id = Id(key) + L"\\";
    for (const auto& entry : m_nodes) {
        // Takes direct children only: the id must go on past the prefix without another backslash.
        // A real key that was merely touched also has a node, so names already listed are skipped.
        if (entry.second.exists && entry.first.size() > id.size() && entry.first.compare(0, id.size(), id) == 0 &&
            entry.first.find(L'\\', id.size()) == std::wstring::npos && !ContainsNoCase(names, entry.second.name)) {
            names.push_back(entry.second.name);
        }
    }
    return names;
}

// Built like SubKeys, with null entries taking real names out. A real value overwritten by the
// plan is listed once, in its real spelling; values new in the plan follow in the order of their
// lower-case names.
std::vector<std::wstring> CPlanRegistry::ValueNames(const SRegKey& key, REGSAM rights)
{
    const std::wstring cacheId = Id(key) + Format(L"|%lx", static_cast<unsigned long>(rights));
    auto cached = m_valueNames.find(cacheId);
    if (cached != m_valueNames.end()) {
        return cached->second;
    }
    std::vector<std::wstring>& names = m_valueNames[cacheId];
    const Node* node = Find(key);
    if (!HidesReal(key) && (node == nullptr || !node->fresh)) {
        std::wstring name;
        for (DWORD i = 0; m_real.EnumValue(key, rights, i, name) == ERROR_SUCCESS; ++i) {
            const bool deleted = node != nullptr && node->values.count(ToLower(name)) != 0 &&
                                 !node->values.at(ToLower(name));
            if (!deleted) {
                names.push_back(name);
            }
        }
    }
    if (node != nullptr) {
        for (const auto& entry : node->values) {
            const std::wstring& written = node->valueNames.at(entry.first);
            if (entry.second && !ContainsNoCase(names, written)) {
                names.push_back(written);
            }
        }
    }
    return names;
}

// Counts the same list that EnumSubKey indexes, so the two agree as long as nothing changes. On
// failure count is left as it was.
LONG CPlanRegistry::CountSubKeys(const SRegKey& key, REGSAM rights, DWORD* count)
{
    const LONG status = Open(key, rights);
    if (status == ERROR_SUCCESS) {
        *count = static_cast<DWORD>(SubKeys(key, rights).size());
    }
    return status;
}

LONG CPlanRegistry::CountValues(const SRegKey& key, REGSAM rights, DWORD* count)
{
    const LONG status = Open(key, rights);
    if (status == ERROR_SUCCESS) {
        *count = static_cast<DWORD>(ValueNames(key, rights).size());
    }
    return status;
}

// An index is good only until the next change: once the subkey at index 0 is deleted, the one
// formerly at 1 is found at 0. Callers that delete while walking have to allow for that.
LONG CPlanRegistry::EnumSubKey(const SRegKey& key, REGSAM rights, DWORD index, std::wstring& name)
{
    name.clear();
    const LONG status = Open(key, rights);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const std::vector<std::wstring> names = SubKeys(key, rights);
    if (index >= names.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    name = names[index];
    return ERROR_SUCCESS;
}

LONG CPlanRegistry::EnumValue(const SRegKey& key, REGSAM rights, DWORD index, std::wstring& name)
{
    name.clear();
    const LONG status = Open(key, rights);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const std::vector<std::wstring> names = ValueNames(key, rights);
    if (index >= names.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    name = names[index];
    return ERROR_SUCCESS;
}

LONG CPlanRegistry::DeleteKey(const SRegKey& key)
{
    return DeleteTree(key) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// A key that is already absent counts as success and logs nothing.
BOOL CPlanRegistry::DeleteTree(const SRegKey& key)
{
    LONG status = ERROR_SUCCESS;
    if (Locate(key, KEY_READ, &status) == Where::Absent) {
        return TRUE;
    }
    // Deleting a held record is silent and also ends the hold; later changes to a key of that id
    // are logged again.
    if (m_heldRecords.erase(Id(key)) == 0) {
        WriteLog(L"would delete %s", DescribeKey(key).c_str());
    }
    Forget(key);
    return TRUE;
}

// Reads the source through QueryValue and the name lists, so the copy has what the plan sees,
// earlier changes included. It merges: values and subkeys that only the destination has are kept.
void CPlanRegistry::CopyInto(const SRegKey& source, const SRegKey& dest)
{
    Node& target = Touch(dest);
    for (const std::wstring& name : ValueNames(source, KEY_READ)) {
        std::unique_ptr<Value> value(new Value);
        if (QueryValue(source, KEY_READ, name, &value->type, &value->data, LARGEST_VALUE_BYTES) == ERROR_SUCCESS) {
            target.values[ToLower(name)] = std::move(value);
            target.valueNames[ToLower(name)] = name;
        }
    }
    // SubKeys returns its list by value, so the loop goes on unharmed when CreateQuietly and the
    // nested call empty the cache.
    for (const std::wstring& name : SubKeys(source, KEY_READ)) {
        CreateQuietly(Below(dest, name));
        CopyInto(Below(source, name), Below(dest, name));
    }
}

LONG CPlanRegistry::CopyTree(const SRegKey& source, const SRegKey& dest)
{
    LONG status = ERROR_SUCCESS;
    // Both keys must exist beforehand; the destination isn't created here.
    if (Locate(source, KEY_READ, &status) == Where::Absent || Locate(dest, KEY_READ, &status) == Where::Absent) {
        return ERROR_FILE_NOT_FOUND;
    }
    WriteLog(L"would copy %s to %s", DescribeKey(source).c_str(), DescribeKey(dest).c_str());
    CopyInto(source, dest);
    return ERROR_SUCCESS;
}

bool CPlanRegistry::IsHeld(const SRegKey& key) const
{
    return m_heldRecords.count(Id(key)) != 0;
}

// Covers this one key, not those below it, and silences only the changes made after the call.
void CPlanRegistry::HoldRunRecord(const SRegKey& key)
{
    m_heldRecords.insert(Id(key));
}

void CPlanRegistry::NameRunRecord(const SRegKey& key, const wchar_t* what)
{
    const Node* node = IsHeld(key) ? Find(key) : nullptr;
    if (node == nullptr || !node->exists) {
        return;
    }
    // A record is updated in place as the run goes on: named at its first write only.
    if (!m_namedRecords.insert(Id(key)).second) {
        return;
    }
    int values = 0;
    // Null entries are deleted values and don't count.
    for (const auto& value : node->values) {
        values += value.second ? 1 : 0;
    }
    WriteLog(L"would keep the %s %s (%d values) until the run ends", what, DescribeKey(key).c_str(), values);
}

}  // namespace oldscan
