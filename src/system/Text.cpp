/*
 * Formats wide text into a buffer that grows until the output fits, and compares strings or
 * changes their case through Windows calls. Format and FormatBounded both rest on FormatV, which
 * works on copies of the argument list.
 */
#include "system/Text.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace oldscan {

// msvcrt's _vsnwprintf keeps the Windows meaning of %s in wide formats, unlike
// the C99 vswprintf that MinGW may substitute.
static int FormatInto(wchar_t* buffer, size_t count, const wchar_t* format, va_list args)
{
    return _vsnwprintf(buffer, count, format, args);
}

std::wstring FormatV(const wchar_t* format, va_list args)
{
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list copy;
        // Formatting uses up a va_list, so each try needs a fresh copy.
        va_copy(copy, args);
        int written = FormatInto(buffer.data(), buffer.size() - 1, format, copy);
        va_end(copy);
        // Output that just fills the count has no terminator and is retried like a failure: with
        // 256 elements, 254 characters are accepted and 255 go on to 512.
        if (written >= 0 && static_cast<size_t>(written) < buffer.size() - 1) {
            return std::wstring(buffer.data(), static_cast<size_t>(written));
        }
        // A format that fails at every size would otherwise loop on; the last try has 2^25
        // elements.
        if (buffer.size() > (1u << 24)) {
            buffer.back() = L'\0';
            return std::wstring(buffer.data());
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = FormatV(format, args);
    va_end(args);
    return text;
}

std::wstring FormatBounded(size_t capacity, const wchar_t* format, va_list args)
{
    std::wstring text = FormatV(format, args);
    // Zero must leave here, since capacity - 1 would wrap to a huge number. A capacity of 5 cuts
    // "abcdef" to "abcd".
    if (capacity == 0) {
        return std::wstring();
    }
    if (text.size() > capacity - 1) {
        text.resize(capacity - 1);
    }
    return text;
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring ToUpper(std::wstring text)
{
    if (!text.empty()) {
        ::CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    }
    return text;
}

std::wstring ToLower(std::wstring text)
{
    if (!text.empty()) {
        ::CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    }
    return text;
}

}  // namespace oldscan
