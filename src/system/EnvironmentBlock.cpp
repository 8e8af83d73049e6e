/*
 * Turns an environment block into a list of name and value pairs and back again.
 * OverrideEnvironment and EnvironmentValue both read the block through ParseEnvironmentBlock, so
 * they agree on where a name ends.
 */
#include "system/EnvironmentBlock.h"

#include <cwchar>

#include "system/Text.h"

namespace oldscan {

EnvironmentVariables ParseEnvironmentBlock(const wchar_t* block)
{
    EnvironmentVariables variables;
    if (block == nullptr) {
        return variables;
    }
    // Each step passes the entry and its null; an empty entry is the closing null of the block.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        // "=C:=C:\..." holds a drive's current folder: its name starts with "=".
        const size_t equals = text.find(L'=', 1);
        if (equals == std::wstring::npos) {
            // Kept with an empty value; OverrideEnvironment writes such an entry back with "="
            // added.
            variables.emplace_back(text, std::wstring());
        } else {
            variables.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    return variables;
}

std::vector<wchar_t> OverrideEnvironment(const wchar_t* block, const EnvironmentVariables& overrides)
{
    EnvironmentVariables variables = ParseEnvironmentBlock(block);
    for (const auto& wanted : overrides) {
        bool placed = false;
        for (auto it = variables.begin(); it != variables.end();) {
            if (!EqualsNoCase(it->first, wanted.first)) {
                ++it;
            } else if (placed || wanted.second.empty()) {
                // Drops later duplicates as well: with PATH=a and Path=b in the block, an override
                // PATH=c leaves a single PATH=c.
                it = variables.erase(it);
            } else {
                it->second = wanted.second;
                placed = true;
                ++it;
            }
        }
        if (!placed && !wanted.second.empty()) {
            variables.push_back(wanted);
        }
    }
    std::vector<wchar_t> result;
    for (const auto& variable : variables) {
        const std::wstring entry = variable.first + L"=" + variable.second;
        result.insert(result.end(), entry.begin(), entry.end());
        result.push_back(L'\0');
    }
    // A block without variables still needs two nulls, this one and the one below.
    if (result.empty()) {
        result.push_back(L'\0');
    }
    result.push_back(L'\0');
    return result;
}

std::wstring EnvironmentValue(const wchar_t* block, const std::wstring& name)
{
    for (const auto& variable : ParseEnvironmentBlock(block)) {
        if (EqualsNoCase(variable.first, name)) {
            return variable.second;
        }
    }
    return std::wstring();
}

}  // namespace oldscan
