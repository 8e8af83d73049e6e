// Texts of the string table in the user's display language.
#pragma once

#include <windows.h>

#include <string>

namespace oldscan {

// The text of the id in the string table of the module, in the display
// language (the system's resource loader chooses the table and its fallback);
// empty when the id has no text there. Id 0 gives an empty text.
std::wstring LoadText(HINSTANCE hInstance, UINT textId);

}  // namespace oldscan
