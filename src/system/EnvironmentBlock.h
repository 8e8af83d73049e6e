// Unicode environment blocks ("NAME=value\0...\0\0") as CreateProcessW takes
// them, and the block the installer gets in the special case of the setup.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace oldscan {

using EnvironmentVariables = std::vector<std::pair<std::wstring, std::wstring>>;

// The variables of a block, in order; null gives none.
EnvironmentVariables ParseEnvironmentBlock(const wchar_t* block);

// `block` with each of `overrides` set (names compare without regard to
// letter case): a variable of that name is replaced where it stands, a
// missing one is added at the end. An empty value removes the variable.
std::vector<wchar_t> OverrideEnvironment(const wchar_t* block, const EnvironmentVariables& overrides);

// The value of `name` in `block`, or empty.
std::wstring EnvironmentValue(const wchar_t* block, const std::wstring& name);

}  // namespace oldscan
