#include "uninstall/ProductIdTransfer.h"

#include <windows.h>

#include <climits>
#include <string>
#include <vector>

#include "app/Log.h"
#include "system/Folders.h"
#include "system/Handles.h"

namespace oldscan {

// The whole file, or false when its size cannot be taken or it cannot be read.
static bool ReadWholeFile(HANDLE file, std::vector<char>& bytes)
{
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(file, &size) || size.QuadPart >= INT_MAX) {
        return false;
    }
    // One byte more, zero-filled, so the text always ends with a null byte.
    bytes.assign(static_cast<size_t>(size.QuadPart) + 1, '\0');
    DWORD read = 0;
    if (!::ReadFile(file, bytes.data(), static_cast<DWORD>(size.QuadPart), &read, nullptr) ||
        read != static_cast<DWORD>(size.QuadPart)) {
        return false;
    }
    bytes.pop_back();
    return true;
}

// All bytes are converted, null bytes included, so nothing after a stray
// null byte is lost.
static std::wstring AnsiToWide(const std::vector<char>& bytes)
{
    if (bytes.empty()) {
        return std::wstring();
    }
    const int length = static_cast<int>(bytes.size());
    const int chars = ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), length, nullptr, 0);
    std::wstring text(static_cast<size_t>(chars > 0 ? chars : 0), L'\0');
    if (chars > 0) {
        ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), length, &text[0], chars);
    }
    return text;
}

static std::vector<char> WideToAnsi(const std::wstring& text)
{
    if (text.empty()) {
        return std::vector<char>();
    }
    const int length = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::vector<char> result(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, result.data(), bytes, nullptr, nullptr);
    }
    return result;
}

std::wstring ReplaceAll(const std::wstring& text, const std::wstring& findText, const std::wstring& replacement)
{
    if (findText.empty()) {
        return text;
    }
    std::wstring result;
    result.reserve(text.size());
    size_t start = 0;
    for (size_t hit = text.find(findText); hit != std::wstring::npos; hit = text.find(findText, start)) {
        result.append(text, start, hit - start);
        result.append(replacement);
        start = hit + findText.size();
    }
    result.append(text, start, std::wstring::npos);
    return result;
}

bool TransProductID(const std::wstring& findText, const std::wstring& sourceName, const std::wstring& targetName,
                    const std::wstring& replacement)
{
    const std::wstring sourcePath = InCurrentFolder(sourceName);
    const std::wstring targetPath = InCurrentFolder(targetName);
    UniqueHandle source(::CreateFileW(sourcePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    UniqueHandle target;
    if (source) {
        target.Reset(::CreateFileW(targetPath.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    if (!source || !target) {
        WriteLog(L"TransProductID Open file error!");
        return false;
    }
    std::vector<char> original;
    if (!ReadWholeFile(source.Get(), original)) {
        WriteLog(L"TransProductID Read file error!");
        return false;
    }
    // The whole rewritten text is written, whatever its length: codes of
    // unequal length or characters the code pages do not carry over alike
    // would otherwise leave the file cut or padded.
    const std::wstring text = AnsiToWide(original);
    if (text.empty() && !original.empty()) {
        WriteLog(L"TransProductID Read file error!");
        return false;
    }
    const std::wstring replaced = ReplaceAll(text, findText, replacement);
    const std::vector<char> rewritten = WideToAnsi(replaced);
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(rewritten.size());
    if ((rewritten.empty() && !replaced.empty()) ||
        !::WriteFile(target.Get(), rewritten.data(), size, &written, nullptr) || written != size) {
        WriteLog(L"TransProductID Write file error!");
        return false;
    }
    WriteLog(L"TransProductID Write file success!");
    return true;
}

}  // namespace oldscan
