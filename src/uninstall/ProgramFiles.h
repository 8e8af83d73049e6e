// Deleting the server folder and the shortcuts of a product removed by force.
#pragma once

#include <windows.h>

#include <string>

#include "uninstall/ForceContext.h"

namespace oldscan {

// Deletes a file or folder permanently through the shell; a folder that is
// not empty only when `bAllowNonEmptyFolder`. TRUE when the shell deleted it.
BOOL DeleteFileEx(const std::wstring& path, BOOL bAllowNonEmptyFolder);

// Deletes every entry of the folder one by one (not the folder itself); TRUE
// when the folder could be listed.
BOOL DeleteAllFile(const std::wstring& folder);

}  // namespace oldscan
