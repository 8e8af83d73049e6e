/*
 * Opens files and folders without following a link at the last name, judges the opened handle and
 * does the later work on that same handle. CSafeFile::Open and OpenFolder pass it to Judge, which
 * compares what QueryFacts reads from the handle with the path IntendedPath works out, and closes
 * it unless the verdict is FILE_USABLE. Size, Delete and OwnerIsTrusted therefore come after a
 * successful open. The free functions at the end combine these steps for appending, checking and
 * deleting.
 */
#include "system/SafeFile.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "system/Text.h"

namespace oldscan {

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which the judgement
// then refuses; FILE_FLAG_BACKUP_SEMANTICS lets a folder open at all.
static const DWORD NO_FOLLOW = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

// The UNC form is tested first because it also begins with the shorter prefix: "\\?\UNC\srv\share"
// becomes "\\srv\share", "\\?\C:\A" becomes "C:\A".
std::wstring WithoutLongPathPrefix(const std::wstring& path)
{
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        return L"\\\\" + path.substr(8);
    }
    if (path.compare(0, 4, L"\\\\?\\") == 0) {
        return path.substr(4);
    }
    return path;
}

// The first failed test names the verdict, so the order matters: facts that were not queried mean
// nothing, and a link to a folder may carry the directory attribute too, so links are refused
// before the kind is compared.
FileVerdict JudgeOpenedFile(const SFileFacts& facts, const std::wstring& intendedPath, bool folderWanted)
{
    if (!facts.queried) {
        return FILE_NOT_QUERIED;
    }
    if ((facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return FILE_IS_REPARSE_POINT;
    }
    const bool folder = (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder != folderWanted) {
        return folder ? FILE_IS_FOLDER : FILE_NOT_FOLDER;
    }
    // With a link count of 2 the same content has a second name, perhaps in another folder, and
    // writing here would change it there as well. Folders are exempt.
    if (!folder && facts.linkCount != 1) {
        return FILE_HAS_OTHER_NAMES;
    }
    // An empty intended path ends here too, since queried facts have a final path. So does a short
    // last name such as "REPORT~1.TXT", because the system answers with the long one.
    if (!EqualsNoCase(WithoutLongPathPrefix(facts.finalPath), WithoutLongPathPrefix(intendedPath))) {
        return FILE_ELSEWHERE;
    }
    return FILE_USABLE;
}

const wchar_t* DescribeFileVerdict(FileVerdict verdict)
{
    switch (verdict) {
    case FILE_USABLE:
        return L"a plain file";
    case FILE_NOT_OPENED:
        return L"not opened";
    case FILE_NOT_QUERIED:
        return L"of unknown kind";
    case FILE_IS_REPARSE_POINT:
        return L"a link (reparse point)";
    case FILE_HAS_OTHER_NAMES:
        return L"a file with other hard links";
    case FILE_ELSEWHERE:
        return L"a name that leads elsewhere";
    case FILE_IS_FOLDER:
        return L"a folder";
    default:
        return L"not a folder";
    }
}

// `self` may be null when the process's own SID could not be had; then only the administrators and
// the system pass.
bool IsTrustedOwner(PSID owner, PSID self)
{
    if (owner == nullptr || !::IsValidSid(owner)) {
        return false;
    }
    if (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(owner, WinLocalSystemSid)) {
        return true;
    }
    return self != nullptr && ::IsValidSid(self) && ::EqualSid(owner, self);
}

static std::wstring FinalPathOf(HANDLE handle)
{
    std::vector<wchar_t> buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return std::wstring();
        }
        // On success the length leaves out the terminator and is below the buffer size; otherwise
        // it is the size needed. A path of 300 characters gives 301 first, and the second attempt
        // has room. If that fails too, the result is empty.
        if (length < buffer.size()) {
            return std::wstring(buffer.data(), length);
        }
        buffer.assign(length + 1, L'\0');
    }
    return std::wstring();
}

static SFileFacts QueryFacts(HANDLE handle)
{
    SFileFacts facts;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(handle, &info)) {
        return facts;
    }
    facts.attributes = info.dwFileAttributes;
    facts.linkCount = info.nNumberOfLinks;
    facts.finalPath = FinalPathOf(handle);
    // A handle whose path cannot be told counts as not queried, even though its attributes were
    // read.
    facts.queried = !facts.finalPath.empty();
    return facts;
}

std::wstring FinalFolderPath(const std::wstring& folder)
{
    std::wstring trimmed = folder;
    // Stops at three characters so that "C:\" keeps its backslash; "C:" alone would mean the
    // current folder of that drive.
    while (trimmed.size() > 3 && (trimmed.back() == L'\\' || trimmed.back() == L'/')) {
        trimmed.pop_back();
    }
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, unlike the files being judged: here links are
    // to be followed to the real folder.
    UniqueHandle handle(::CreateFileW(trimmed.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle ? WithoutLongPathPrefix(FinalPathOf(handle.Get())) : std::wstring();
}

// The intended path: the folder in final form (short names and the like
// resolved), then the last name as given.
static std::wstring IntendedPath(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return std::wstring();
    }
    // The separator is passed along, so "C:\a.log" asks for "C:\" and not "C:".
    const std::wstring folder = FinalFolderPath(path.substr(0, slash + 1));
    if (folder.empty()) {
        return std::wstring();
    }
    // A drive root comes back as "C:\" and needs no separator, while "C:\Logs" does.
    const bool endsInSlash = folder.back() == L'\\';
    return folder + (endsInSlash ? L"" : L"\\") + path.substr(slash + 1);
}

FileVerdict CSafeFile::Judge(const std::wstring& path, bool folderWanted)
{
    if (!m_file) {
        return FILE_NOT_OPENED;
    }
    const FileVerdict verdict = JudgeOpenedFile(QueryFacts(m_file.Get()), IntendedPath(path), folderWanted);
    if (verdict != FILE_USABLE) {
        m_file.Reset();
    }
    return verdict;
}

FileVerdict CSafeFile::Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition)
{
    // FILE_READ_ATTRIBUTES is always added, since the judgement queries the handle even when the
    // caller asks for no access at all.
    m_file.Reset(::CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES, share, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL | NO_FOLLOW, nullptr));
    const DWORD error = ::GetLastError();
    if (!m_file) {
        m_created = false;
        return FILE_NOT_OPENED;
    }
    // OPEN_ALWAYS and CREATE_ALWAYS also succeed on an existing file and tell so only through
    // ERROR_ALREADY_EXISTS. CREATE_NEW succeeds only by creating, OPEN_EXISTING never creates.
    const bool mayCreate = disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS;
    m_created = disposition == CREATE_NEW || (mayCreate && error != ERROR_ALREADY_EXISTS);
    return Judge(path, false);
}

FileVerdict CSafeFile::OpenFolder(const std::wstring& path, DWORD access)
{
    m_created = false;
    m_file.Reset(::CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               NO_FOLLOW, nullptr));
    return Judge(path, true);
}

bool CSafeFile::Size(LONGLONG& size) const
{
    LARGE_INTEGER value = {};
    if (!m_file || !::GetFileSizeEx(m_file.Get(), &value)) {
        return false;
    }
    size = value.QuadPart;
    return true;
}

// Needs a handle opened with DELETE access. The file is only marked here; its name goes when the
// handle is closed.
bool CSafeFile::Delete() const
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return m_file && ::SetFileInformationByHandle(m_file.Get(), FileDispositionInfo, &disposition,
                                                  sizeof(disposition));
}

// The returned SID points into `buffer`, so the caller must keep the buffer unchanged for as long
// as it uses the SID.
PSID QueryOwnUserSid(std::vector<BYTE>& buffer)
{
    UniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put())) {
        return nullptr;
    }
    DWORD bytes = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &bytes);
    // The call above is meant to fail and only reports the size needed.
    if (bytes == 0) {
        return nullptr;
    }
    buffer.assign(bytes, 0);
    if (!::GetTokenInformation(token.Get(), TokenUser, buffer.data(), bytes, &bytes)) {
        return nullptr;
    }
    return reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
}

bool CSafeFile::OwnerIsTrusted() const
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!m_file || ::GetSecurityInfo(m_file.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                     nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    std::vector<BYTE> self;
    // `owner` points into `descriptor`, so it is judged before the descriptor is freed. The handle
    // needs READ_CONTROL for the query.
    const bool trusted = IsTrustedOwner(owner, QueryOwnUserSid(self));
    ::LocalFree(descriptor);
    return trusted;
}

UniqueHandle OpenPrivateFileToAppend(const std::wstring& path, FileVerdict& verdict)
{
    CSafeFile file;
    // READ_CONTROL serves the owner check and DELETE the removal, both on this one handle. Sharing
    // for reading only keeps others from writing or deleting meanwhile.
    verdict = file.Open(path, FILE_APPEND_DATA | READ_CONTROL | DELETE, FILE_SHARE_READ, OPEN_ALWAYS);
    if (verdict != FILE_USABLE) {
        return UniqueHandle();
    }
    if (!file.Created() && !file.OwnerIsTrusted()) {
        // A file a user made may keep a DACL that lets him read it: it goes,
        // and a new one is made, which nobody else can have taken meanwhile.
        if (!file.Delete()) {
            verdict = FILE_NOT_OPENED;
            return UniqueHandle();
        }
        // Closing completes the deletion; while the old handle is open the name is still taken and
        // CREATE_NEW would fail.
        file.Close();
        verdict = file.Open(path, FILE_APPEND_DATA, FILE_SHARE_READ, CREATE_NEW);
        if (verdict != FILE_USABLE) {
            return UniqueHandle();
        }
    }
    return file.Release();
}

FileVerdict DeleteFileLargerThan(const std::wstring& path, LONGLONG limit, bool& deleted)
{
    deleted = false;
    CSafeFile file;
    const FileVerdict verdict = file.Open(path, GENERIC_READ | DELETE, FILE_SHARE_READ, OPEN_EXISTING);
    LONGLONG size = 0;
    // The limit itself is allowed: with 1000, a file of 1000 bytes stays and one of 1001 goes. A
    // failed deletion shows only in `deleted`, not in the verdict.
    if (verdict == FILE_USABLE && file.Size(size) && size > limit) {
        deleted = file.Delete();
    }
    return verdict;
}

FileVerdict CheckPlainFile(const std::wstring& path)
{
    CSafeFile file;
    // No access and full sharing let the check work while others use the file; the handle ends
    // with the function, leaving just the verdict.
    return file.Open(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
}

FileVerdict DeletePlainFile(const std::wstring& path)
{
    CSafeFile file;
    const FileVerdict verdict = file.Open(path, DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    // A refused deletion is reported as FILE_NOT_OPENED, the same verdict a missing file gets.
    if (verdict == FILE_USABLE && !file.Delete()) {
        return FILE_NOT_OPENED;
    }
    return verdict;
}

}  // namespace oldscan
