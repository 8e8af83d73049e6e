#include "system/RunTempFolder.h"

#include <aclapi.h>
#include <sddl.h>

#include <initializer_list>
#include <vector>

#include "system/Folders.h"
#include "system/Handles.h"
#include "system/SafeFile.h"
#include "system/SystemLibrary.h"
#include "system/Text.h"

namespace oldscan {

static const wchar_t OWN_FOLDER[] = L"Oldscan";
// Full control for the administrators and the system, inherited by what is
// made inside, nothing inherited from the shared folder.
static const wchar_t OWN_FOLDER_SDDL[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
// Further names tried when "Oldscan" is taken by something not ours.
static const int UNIQUE_TRIES = 100;

static const ACCESS_MASK WRITE_RIGHTS = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                        FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                        GENERIC_ALL | MAXIMUM_ALLOWED;

static std::wstring WithBackslash(const std::wstring& folder)
{
    return (folder.empty() || folder.back() == L'\\') ? folder : folder + L"\\";
}

static std::wstring WithoutBackslash(const std::wstring& folder)
{
    std::wstring trimmed = folder;
    while (trimmed.size() > 3 && trimmed.back() == L'\\') {
        trimmed.pop_back();
    }
    return trimmed;
}

STempFolderChoice ChooseTempFolder(const STempFolderFacts& facts)
{
    STempFolderChoice choice;
    const bool second = facts.hasTempPath2 && !facts.tempPath2.empty();
    choice.folder = second ? facts.tempPath2 : facts.tempPath;
    bool isProtected = second ? facts.tempPath2Protected : facts.tempPathProtected;
    const std::wstring shared = facts.windowsFolder + L"\\Temp\\";
    if (choice.folder.empty()) {
        choice.folder = shared;
        isProtected = false;
    }
    choice.folder = WithBackslash(choice.folder);
    // Under Wine every folder reads as its caller's and closed to others, so
    // the shared folder is known by its path as well.
    const bool sharedByPath = EqualsNoCase(choice.folder, shared);
    choice.ownFolderNeeded = sharedByPath || !isProtected;
    choice.judgedByRights = !sharedByPath && !isProtected;
    return choice;
}

bool OnlyTrustedMayWrite(const ACL* dacl, PSID self)
{
    if (dacl == nullptr) {
        return false;
    }
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!::GetAce(const_cast<ACL*>(dacl), index, &entry)) {
            return false;
        }
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
            continue;
        }
        // Any other kind of entry may grant in ways not read here.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            return false;
        }
        ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & WRITE_RIGHTS) != 0 && !IsTrustedOwner(&allowed->SidStart, self)) {
            return false;
        }
    }
    return true;
}

// The folder is no link, is where it is meant to be, is owned by a trusted
// account and lets nobody else write.
static bool IsProtectedFolder(const std::wstring& folder)
{
    if (folder.empty()) {
        return false;
    }
    CSafeFile handle;
    if (handle.OpenFolder(folder, READ_CONTROL) != FILE_USABLE) {
        return false;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    std::vector<BYTE> self;
    PSID selfSid = QueryOwnUserSid(self);
    const bool trusted = IsTrustedOwner(owner, selfSid) && OnlyTrustedMayWrite(dacl, selfSid);
    ::LocalFree(descriptor);
    return trusted;
}

// Creates the folder with its protected DACL; false when the name was taken.
static bool CreateProtectedFolder(const std::wstring& folder)
{
    SECURITY_ATTRIBUTES attributes = {};
    attributes.nLength = sizeof(attributes);
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(OWN_FOLDER_SDDL, SDDL_REVISION_1,
                                                               &attributes.lpSecurityDescriptor, nullptr)) {
        return false;
    }
    const BOOL created = ::CreateDirectoryW(folder.c_str(), &attributes);
    ::LocalFree(attributes.lpSecurityDescriptor);
    return created != FALSE;
}

static std::wstring ProtectedFolderIn(const std::wstring& shared, std::wstring& note)
{
    const std::wstring usual = shared + OWN_FOLDER;
    if ((CreateProtectedFolder(usual) || ::GetLastError() == ERROR_ALREADY_EXISTS) && IsProtectedFolder(usual)) {
        return usual + L"\\";
    }
    // Made fresh, a new name cannot have been prepared by anybody; the
    // counter makes it one that cannot be foreseen either.
    for (int attempt = 0; attempt < UNIQUE_TRIES; ++attempt) {
        LARGE_INTEGER counter = {};
        ::QueryPerformanceCounter(&counter);
        const std::wstring unique = Format(L"%s.%u.%u", usual.c_str(), static_cast<unsigned>(::GetCurrentProcessId()),
                                           static_cast<unsigned>(counter.LowPart));
        if (CreateProtectedFolder(unique) && IsProtectedFolder(unique)) {
            note = Format(L"Temporary folder %s is not the checker's own, %s used", usual.c_str(), unique.c_str());
            return unique + L"\\";
        }
    }
    note = Format(L"No protected temporary folder could be made in %s", shared.c_str());
    return std::wstring();
}

static STempFolderFacts QueryTempFolderFacts()
{
    STempFolderFacts facts;
    facts.tempPath = QueryTempPath();
    facts.windowsFolder = QueryWindowsFolder();
    using TempPath2Fn = DWORD(WINAPI*)(DWORD, LPWSTR);
    CSystemLibrary kernel32(L"kernel32.dll");
    auto tempPath2 = kernel32.Get<TempPath2Fn>("GetTempPath2W");
    facts.hasTempPath2 = tempPath2 != nullptr;
    if (facts.hasTempPath2) {
        wchar_t buffer[MAX_PATH + 1] = {};
        const DWORD length = tempPath2(MAX_PATH + 1, buffer);
        facts.tempPath2 = (length > 0 && length <= MAX_PATH) ? std::wstring(buffer, length) : std::wstring();
    }
    // Short names and links of the folders resolved, so that the shared
    // folder is known in whatever form it was given.
    for (std::wstring* path : {&facts.tempPath, &facts.tempPath2}) {
        const std::wstring final = FinalFolderPath(*path);
        if (!final.empty()) {
            *path = WithBackslash(final);
        }
    }
    const std::wstring windows = FinalFolderPath(facts.windowsFolder);
    if (!windows.empty()) {
        facts.windowsFolder = windows;
    }
    facts.tempPathProtected = IsProtectedFolder(WithoutBackslash(facts.tempPath));
    facts.tempPath2Protected = IsProtectedFolder(WithoutBackslash(facts.tempPath2));
    return facts;
}

std::wstring PrepareRunTempFolder(std::wstring& note)
{
    note.clear();
    const STempFolderChoice choice = ChooseTempFolder(QueryTempFolderFacts());
    if (!choice.ownFolderNeeded) {
        return choice.folder;
    }
    const std::wstring folder = ProtectedFolderIn(choice.folder, note);
    if (choice.judgedByRights && note.empty()) {
        note = Format(L"Temporary folder %s may be written by other users, %s used", choice.folder.c_str(),
                      folder.c_str());
    }
    return folder;
}

}  // namespace oldscan
