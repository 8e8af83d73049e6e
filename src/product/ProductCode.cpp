/*
 * Checks the form of product and upgrade codes and compares them so that case and missing braces
 * make no difference.
 */
#include "product/ProductCode.h"

#include <cwctype>

#include "system/Text.h"

namespace oldscan {

// 32 hexadecimal digits and 4 dashes.
static const size_t BARE_CODE_LENGTH = 36;

bool IsBareCode(const std::wstring& text)
{
    if (text.size() != BARE_CODE_LENGTH) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        // Dashes follow groups of 8, 4, 4 and 4 digits: 8, then 8+1+4 = 13, 18 and 23.
        const bool dashPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (dashPlace ? text[i] != L'-' : !std::iswxdigit(text[i])) {
            return false;
        }
    }
    return true;
}

bool IsBracedCode(const std::wstring& text)
{
    // The length is tested first, so front() and back() are not reached on empty text.
    return text.size() == BARE_CODE_LENGTH + 2 && text.front() == L'{' && text.back() == L'}' &&
           IsBareCode(text.substr(1, BARE_CODE_LENGTH));
}

std::wstring WithBraces(const std::wstring& text)
{
    return IsBareCode(text) ? L"{" + text + L"}" : text;
}

bool SameCode(const std::wstring& a, const std::wstring& b)
{
    return EqualsNoCase(WithBraces(a), WithBraces(b));
}

}  // namespace oldscan
