#include "ui/LocalizedText.h"

namespace oldscan {

namespace {

const UINT STRINGS_PER_BLOCK = 16;

// A string block is 16 entries, each a length in UTF-16 units followed by that
// many units and no terminator; length 0 means no text.
std::wstring EntryOfBlock(const WCHAR* block, DWORD blockBytes, UINT entry)
{
    const WCHAR* cursor = block;
    const WCHAR* end = block + blockBytes / sizeof(WCHAR);
    for (UINT skipped = 0; skipped < entry; ++skipped) {
        if (cursor >= end) {
            return std::wstring();
        }
        cursor += 1 + *cursor;
    }
    if (cursor >= end) {
        return std::wstring();
    }
    const size_t length = *cursor++;
    if (length == 0 || length > static_cast<size_t>(end - cursor)) {
        return std::wstring();
    }
    return std::wstring(cursor, length);
}

}  // namespace

std::wstring LoadText(HINSTANCE hInstance, UINT textId)
{
    if (textId == 0 || textId > 0xFFFF) {
        return std::wstring();
    }
    // The neutral language lets the loader pick the table of the display
    // language and fall back by its own rules (a Portuguese variant to
    // Portuguese, a language without a table to English).
    const UINT blockId = textId / STRINGS_PER_BLOCK + 1;
    HRSRC resource = FindResourceExW(hInstance, RT_STRING, MAKEINTRESOURCEW(blockId),
                                     MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    if (resource == nullptr) {
        return std::wstring();
    }
    HGLOBAL loaded = LoadResource(hInstance, resource);
    const void* block = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (block == nullptr) {
        return std::wstring();
    }
    return EntryOfBlock(static_cast<const WCHAR*>(block), SizeofResource(hInstance, resource),
                        textId % STRINGS_PER_BLOCK);
}

}  // namespace oldscan
