// Version texts of the program's own file and their comparison.
#pragma once

#include <string>

namespace oldscan {

static const int MODULE_FILE_VERSION = 0;
static const int MODULE_PRODUCT_VERSION = 1;

// "%u.%u.%u.%u" of the file (0) or product (1) version; empty when unreadable.
std::wstring GetModuleVersion(int which);

// The same for any file, for tests and tools.
std::wstring GetFileVersionText(const std::wstring& path, int which);

// -1, 0 or 1; parts compared as unsigned 32-bit numbers. Missing or
// unreadable parts count as 0, and so does a part beyond 32 bits together with
// every part after it.
int CompareVersion(const std::wstring& a, const std::wstring& b);

}  // namespace oldscan
