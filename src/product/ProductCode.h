// Windows Installer codes (product and upgrade codes) as codes: a GUID in
// braces, whose letters may be of either case. The same code written
// "{3a0e...}" and "{3A0E...}" names one product; written without its braces
// it is the same code too, although msiexec and the registry need them.
#pragma once

#include <string>

namespace oldscan {

// A GUID of the form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" with braces.
bool IsBracedCode(const std::wstring& text);
// The same without braces.
bool IsBareCode(const std::wstring& text);

// The code as codes are written: a bare code gets its braces; any other text
// stays as it is.
std::wstring WithBraces(const std::wstring& text);

// Whether two texts name the same code: case and braces do not matter. Texts
// that are no code at all are compared without regard to case.
bool SameCode(const std::wstring& a, const std::wstring& b);

}  // namespace oldscan
