// Rewriting the package's InstallShield response file for an installed
// product: the package's product code becomes the product's uninstall code.
#pragma once

#include <windows.h>

#include <string>

namespace oldscan {

// Reads `sourceName` and writes `targetName` (both in the current directory)
// with every occurrence of `findText` replaced by `replacement` (case
// sensitive). True when the target file was written.
bool TransProductID(const std::wstring& findText, const std::wstring& sourceName, const std::wstring& targetName,
                    const std::wstring& replacement);

enum ResponseRewrite {
    REWRITE_DONE,
    REWRITE_NOT_TEXT,      // the bytes are no exact text of the code page, or too many to hold as text
    REWRITE_NOT_WRITABLE,  // the rewritten text has characters the code page lacks
};

// The rewrite of the file's bytes, read and written in the one `codePage`:
// `rewritten` holds the new bytes, or nothing unless the result is REWRITE_DONE.
ResponseRewrite RewriteResponseText(const std::string& original, const std::wstring& findText,
                                    const std::wstring& replacement, UINT codePage, std::string& rewritten);

// The replacement itself: left to right, occurrences do not overlap, the scan
// goes on after each inserted replacement; an empty `findText` changes nothing.
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& findText, const std::wstring& replacement);

}  // namespace oldscan
