// Wide text helpers shared by every subsystem.
#pragma once

#include <cstdarg>
#include <string>

namespace oldscan {

// printf-style formatting with the Windows convention: %s takes wide text.
std::wstring Format(const wchar_t* format, ...);
std::wstring FormatV(const wchar_t* format, va_list args);

// Formats into a buffer of `capacity` characters (terminator included), as a
// fixed Windows buffer would; longer output is cut, never written past.
std::wstring FormatBounded(size_t capacity, const wchar_t* format, va_list args);

bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
std::wstring ToUpper(std::wstring text);
std::wstring ToLower(std::wstring text);

}  // namespace oldscan
