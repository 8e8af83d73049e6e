#include "uninstall/ProductIdTransfer.h"

#include <windows.h>

#include <climits>
#include <exception>
#include <string>

#include "system/Log.h"
#include "system/FileSystem.h"
#include "system/Folders.h"

namespace oldscan {

// All bytes are converted, null bytes included, so nothing after a stray
// null byte is lost. Empty when the conversion fails.
static std::wstring AnsiToWide(const std::string& bytes, UINT codePage, DWORD flags = 0)
{
    const int length = static_cast<int>(bytes.size());
    const int chars = ::MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
    if (chars <= 0) {
        return std::wstring();
    }
    std::wstring text(static_cast<size_t>(chars), L'\0');
    if (::MultiByteToWideChar(codePage, flags, bytes.data(), length, &text[0], chars) != chars) {
        return std::wstring();
    }
    return text;
}

static std::string WideToAnsi(const std::wstring& text, UINT codePage)
{
    const int length = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return std::string();
    }
    std::string result(static_cast<size_t>(bytes), '\0');
    if (::WideCharToMultiByte(codePage, 0, text.data(), length, &result[0], bytes, nullptr, nullptr) != bytes) {
        return std::string();
    }
    return result;
}

// A conversion is trusted only when nothing is swapped without a word: a
// byte that is no character of the code page fails the decoding, and the
// text must come back unchanged from the bytes it is written as. The bytes
// need not: Shift-JIS has characters of two byte forms, written back in one.
static bool ToText(const std::string& bytes, UINT codePage, std::wstring& text)
{
    text = AnsiToWide(bytes, codePage, MB_ERR_INVALID_CHARS);
    return text.empty() == bytes.empty() && AnsiToWide(WideToAnsi(text, codePage), codePage) == text;
}

static bool ToBytes(const std::wstring& text, UINT codePage, std::string& bytes)
{
    bytes = WideToAnsi(text, codePage);
    return AnsiToWide(bytes, codePage) == text;
}

ResponseRewrite RewriteResponseText(const std::string& original, const std::wstring& findText,
                                    const std::wstring& replacement, UINT codePage, std::string& rewritten)
{
    rewritten.clear();
    // The text takes twice the file's size; one too large for the process's
    // memory is no text that can be worked on.
    try {
        std::wstring text;
        if (!ToText(original, codePage, text)) {
            return REWRITE_NOT_TEXT;
        }
        if (!ToBytes(ReplaceAll(text, findText, replacement), codePage, rewritten)) {
            rewritten.clear();
            return REWRITE_NOT_WRITABLE;
        }
    } catch (const std::exception&) {
        rewritten.clear();
        return REWRITE_NOT_TEXT;
    }
    return REWRITE_DONE;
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
    std::string original;
    const FileResult read = FileSystem().Read(InCurrentFolder(sourceName), original, INT_MAX - 1);
    if (read == FILE_OP_NOT_OPENED) {
        WriteLog(L"TransProductID Open file error!");
        return false;
    }
    if (read != FILE_OP_DONE) {
        WriteLog(L"TransProductID Read file error!");
        return false;
    }
    // The file is in the system's ANSI code page, read and written alike.
    // The whole rewritten text is written, whatever its length: codes of
    // unequal length would otherwise leave the file cut or padded.
    std::string rewritten;
    const ResponseRewrite rewrite = RewriteResponseText(original, findText, replacement, CP_ACP, rewritten);
    if (rewrite == REWRITE_NOT_TEXT) {
        WriteLog(L"TransProductID Read file error!");
        return false;
    }
    const FileResult written =
        rewrite == REWRITE_DONE ? FileSystem().Write(InCurrentFolder(targetName), rewritten) : FILE_OP_INCOMPLETE;
    if (written == FILE_OP_NOT_OPENED) {
        WriteLog(L"TransProductID Open file error!");
        return false;
    }
    if (written != FILE_OP_DONE) {
        WriteLog(L"TransProductID Write file error!");
        return false;
    }
    WriteLog(L"TransProductID Write file success!");
    return true;
}

}  // namespace oldscan
