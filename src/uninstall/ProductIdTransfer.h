// Rewriting the package's InstallShield response file for an installed
// product: the package's product code becomes the product's uninstall code.
#pragma once

#include <string>

namespace oldscan {

// Reads `sourceName` and writes `targetName` (both in the current directory)
// with every occurrence of `findText` replaced by `replacement` (case
// sensitive). True when the target file was written.
bool TransProductID(const std::wstring& findText, const std::wstring& sourceName, const std::wstring& targetName,
                    const std::wstring& replacement);

// The replacement itself: left to right, occurrences do not overlap, the scan
// goes on after each inserted replacement; an empty `findText` changes nothing.
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& findText, const std::wstring& replacement);

}  // namespace oldscan
