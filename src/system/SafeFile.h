// Files in folders that others can write (the shared temporary folder, a
// package folder): opened without following a link at the name, judged on the
// handle that was opened, and then sized, truncated or deleted through that
// same handle, never again by name. Whatever is planted at the name between a
// check and a use is then never what the check passed.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "system/Handles.h"

namespace oldscan {

// What an open handle reports about the file behind it.
struct SFileFacts {
    bool queried = false;      // the handle answered both queries below
    DWORD attributes = 0;      // GetFileInformationByHandle
    DWORD linkCount = 0;       // its hard links
    std::wstring finalPath;    // GetFinalPathNameByHandleW, as it answers
};

enum FileVerdict {
    FILE_USABLE,
    FILE_NOT_OPENED,        // the open itself failed (missing, refused, in use)
    FILE_NOT_QUERIED,       // the handle did not answer
    FILE_IS_REPARSE_POINT,  // a junction, symbolic link or other reparse point
    FILE_HAS_OTHER_NAMES,   // more than one hard link: another name reaches the same bytes
    FILE_ELSEWHERE,         // the handle's final path is not the path meant
    FILE_IS_FOLDER,
    FILE_NOT_FOLDER,
};

// The decision on the values a handle reports. `intendedPath` is the file's
// full path as the checker means it, its folder already in final form;
// letter case and the "\\?\" prefix do not count.
FileVerdict JudgeOpenedFile(const SFileFacts& facts, const std::wstring& intendedPath, bool folderWanted);

// "a reparse point" and the like, for log lines.
const wchar_t* DescribeFileVerdict(FileVerdict verdict);

// The path without "\\?\" (or "\\?\UNC\" made "\\").
std::wstring WithoutLongPathPrefix(const std::wstring& path);

// Whether the owner is the Administrators group, the system, or `self`
// (the account the checker runs as). Null SIDs are never trusted.
bool IsTrustedOwner(PSID owner, PSID self);

// The user SID of the process's own token, kept in `buffer`; null when the
// token cannot be read.
PSID QueryOwnUserSid(std::vector<BYTE>& buffer);

// An open that did not follow a link at the name and whose handle was judged.
// Refused handles are closed at once.
class CSafeFile {
public:
    // `disposition` as CreateFileW takes it. The path's folder is taken as it
    // is (links in it are followed); only the last name is judged.
    FileVerdict Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition);
    FileVerdict OpenFolder(const std::wstring& path, DWORD access);

    HANDLE Get() const { return m_file.Get(); }
    // The open made the file (it was not there before).
    bool Created() const { return m_created; }
    bool Size(LONGLONG& size) const;
    // Deletes the file that was opened; the handle needs DELETE access.
    bool Delete() const;
    // The owner is trusted (IsTrustedOwner); the handle needs READ_CONTROL.
    bool OwnerIsTrusted() const;
    void Close() { m_file.Reset(); }
    UniqueHandle Release() { return std::move(m_file); }

private:
    FileVerdict Judge(const std::wstring& path, bool folderWanted);

    UniqueHandle m_file;
    bool m_created = false;
};

// The final path of a folder (links in it followed), without "\\?\"; empty
// when it cannot be opened.
std::wstring FinalFolderPath(const std::wstring& folder);

// A file only the checker's account and the administrators can read: a file
// of a user's is deleted and made anew rather than appended to, so that he
// cannot read what is written. Opened for appending, shared with readers only
// (whom its DACL lets in): a line is never lost to someone following the log.
UniqueHandle OpenPrivateFileToAppend(const std::wstring& path, FileVerdict& verdict);

// Deletes the file at `path` when it is larger than `limit`, judged and
// deleted through one handle. FILE_USABLE also when it was not larger.
FileVerdict DeleteFileLargerThan(const std::wstring& path, LONGLONG limit, bool& deleted);

// A plain file at `path` can be moved, read or deleted: checked by handle.
FileVerdict CheckPlainFile(const std::wstring& path);

// Deletes a plain file through the handle that judged it.
FileVerdict DeletePlainFile(const std::wstring& path);

}  // namespace oldscan
