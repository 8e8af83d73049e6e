#include "uninstall/ResponseFile.h"

#include <windows.h>

#include <string>
#include <vector>

#include "system/Log.h"
#include "system/FileSystem.h"
#include "system/Folders.h"
#include "system/SafeFile.h"

namespace oldscan {

const wchar_t RESPONSE_FILE[] = L"uninst.iss";
const wchar_t RESPONSE_BACKUP[] = L"uninst.bak";
// A response file holds a few KiB; anything far larger is not compared (a
// 32-bit process may not even be able to hold it).
static const LONGLONG MAX_COMPARED_BYTES = 16LL << 20;

// The whole file; false when it cannot be read or is no plain file.
bool ReadResponseFileBytes(const std::wstring& path, std::string& bytes)
{
    return FileSystem().Read(path, bytes, MAX_COMPARED_BYTES) == FILE_OP_DONE;
}

bool IsRefusedResponseFile(const std::wstring& name)
{
    const FileVerdict verdict = CheckPlainFile(InCurrentFolder(name));
    if (verdict == FILE_USABLE || verdict == FILE_NOT_OPENED) {
        return false;
    }
    WriteLog(L"Response file %s is %s, not used", name.c_str(), DescribeFileVerdict(verdict));
    return true;
}

// The codes are plain ASCII, so they are looked for byte by byte in any
// ANSI code page; empty when the code is not plain ASCII.
static std::string AsciiBytes(const std::wstring& code)
{
    std::string ascii;
    for (wchar_t c : code) {
        if (c > 0x7F) {
            return std::string();
        }
        ascii += static_cast<char>(c);
    }
    return ascii;
}

// The pieces of `text` around each occurrence of `code`.
static std::vector<std::string> SplitAt(const std::string& text, const std::string& code)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t found = text.find(code); found != std::string::npos; found = text.find(code, start)) {
        pieces.push_back(text.substr(start, found - start));
        start = found + code.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// The rewrite swaps every occurrence of the package's code for one other
// code, of whatever length; an empty file is a rewrite cut off before it
// wrote. Anything else may be the package's own file and is left alone.
static bool IsRewrittenCopy(const std::string& current, const std::string& backup, const std::wstring& code)
{
    if (current == backup || current.empty()) {
        return true;
    }
    const std::string ascii = AsciiBytes(code);
    if (ascii.empty()) {
        return false;
    }
    const std::vector<std::string> pieces = SplitAt(backup, ascii);
    const size_t hits = pieces.size() - 1;
    const size_t kept = backup.size() - hits * ascii.size();
    if (hits == 0 || current.size() < kept || (current.size() - kept) % hits != 0) {
        return false;
    }
    const std::string replacement = current.substr(pieces[0].size(), (current.size() - kept) / hits);
    std::string rebuilt = pieces[0];
    for (size_t i = 1; i < pieces.size(); ++i) {
        rebuilt += replacement + pieces[i];
    }
    return rebuilt == current && replacement != ascii;
}

static void PutBackupInPlace(const std::wstring& backup, const std::wstring& file)
{
    if (FileSystem().Move(backup, file)) {
        WriteLog(L"Leftover uninst.bak put back as uninst.iss");
    } else {
        WriteLog(L"Leftover uninst.bak could not be put back, error:%d", static_cast<int>(::GetLastError()));
    }
}

void RecoverResponseFile(const std::wstring& packageProductCode)
{
    const std::wstring file = InCurrentFolder(RESPONSE_FILE);
    const std::wstring backup = InCurrentFolder(RESPONSE_BACKUP);
    if (!PathExists(backup) || IsRefusedResponseFile(RESPONSE_BACKUP)) {
        return;
    }
    if (!PathExists(file)) {
        PutBackupInPlace(backup, file);
        return;
    }
    std::string current;
    std::string saved;
    if (!ReadResponseFileBytes(file, current) || !ReadResponseFileBytes(backup, saved) ||
        !IsRewrittenCopy(current, saved, packageProductCode)) {
        WriteLog(L"Leftover uninst.bak left beside uninst.iss: uninst.iss may be the package's own");
        return;
    }
    // Deleted through the handle that found it a plain file: a link planted
    // at the name is never followed.
    if (!FileSystem().DeletePlain(file)) {
        WriteLog(L"Rewritten uninst.iss could not be deleted, error:%d", static_cast<int>(::GetLastError()));
        return;
    }
    WriteLog(L"Rewritten uninst.iss deleted");
    PutBackupInPlace(backup, file);
}

}  // namespace oldscan
