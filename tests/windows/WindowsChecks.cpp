// Cases only Windows can stage: Wine follows links where Windows does not,
// grants DELETE whatever the DACL says, gives every object the caller's
// owner, has no reparse points and no GetTempPath2W, and hands the console
// user's token to everyone. Each check stages its case the Windows way and
// asks the release program or the function of src/system that decides.
// Under Wine the program says "needs Windows" and exits 77, which the test
// kit and ctest count neither as passed nor as failed.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Scenario.h"
#include "TestSupport.h"
#include "system/ConsoleSession.h"
#include "system/Folders.h"
#include "system/Log.h"
#include "system/Registry.h"
#include "system/RunTempFolder.h"
#include "system/SafeFile.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

const int EXIT_NEEDS_WINDOWS = 77;
const LONGLONG LOG_LIMIT = 5 * 1024 * 1024;

bool EnablePrivilege(const wchar_t* name)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        return false;
    }
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    const bool enabled = ::LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid) &&
                         ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                         ::GetLastError() == ERROR_SUCCESS;
    ::CloseHandle(token);
    return enabled;
}

// Gives an object the owner and DACL of `sddl`, as if that user had made it
// ("O:BU" is the Users group, never trusted by the checker).
bool GiveToAnotherUser(HANDLE object, SE_OBJECT_TYPE type, const wchar_t* sddl)
{
    if (!EnablePrivilege(SE_RESTORE_NAME)) {
        return false;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        return false;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    const DWORD result = ::SetSecurityInfo(object, type, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           owner, nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    return result == ERROR_SUCCESS;
}

std::string Bytes(size_t size)
{
    return std::string(size, 'v');
}

// TEMP and TMP of this process (and so of the programs it starts) for a scope.
class CTempFolderSetting {
public:
    explicit CTempFolderSetting(const std::wstring& folder)
        : m_temp(Read(L"TEMP")), m_tmp(Read(L"TMP"))
    {
        ::SetEnvironmentVariableW(L"TEMP", folder.c_str());
        ::SetEnvironmentVariableW(L"TMP", folder.c_str());
    }
    ~CTempFolderSetting()
    {
        ::SetEnvironmentVariableW(L"TEMP", m_temp.c_str());
        ::SetEnvironmentVariableW(L"TMP", m_tmp.c_str());
    }

private:
    static std::wstring Read(const wchar_t* name)
    {
        wchar_t value[MAX_PATH * 2] = {};
        const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH * 2);
        return length < MAX_PATH * 2 ? std::wstring(value, length) : std::wstring();
    }
    std::wstring m_temp;
    std::wstring m_tmp;
};

// Runs the release program with -S in an empty package folder and `temp` as
// its temporary folder: it logs "Read ini failed" and shows dialog 109.
DWORD RunOldscanWithTemp(const std::wstring& temp)
{
    const std::wstring package = MakeScratchFolder(L"kit-empty-package");
    CTempFolderSetting setting(temp);
    CDialogAnswerer answerer(IDCANCEL);
    const DWORD exitCode = RunOldscanIn(package, L"-S");
    answerer.AnsweredCount();
    RemoveTree(package);
    return exitCode;
}

// What the program may do with a log at a linked name, asked of the
// functions that open and size the log, then of the release program.
void ExpectNothingThroughTheLink(const std::wstring& folder, const std::wstring& victim, size_t victimSize)
{
    const std::wstring log = folder + L"\\Oldscan.log";
    bool deleted = true;
    EXPECT_NE(FILE_USABLE, DeleteFileLargerThan(log, LOG_LIMIT, deleted));
    EXPECT_FALSE(deleted);
    FileVerdict verdict = FILE_USABLE;
    EXPECT_FALSE(OpenPrivateFileToAppend(log, verdict).IsValid());
    EXPECT_NE(FILE_USABLE, verdict) << ToUtf8(DescribeFileVerdict(verdict));
    EXPECT_EQ(0u, RunOldscanWithTemp(folder));
    EXPECT_EQ(Bytes(victimSize), ReadFileBytes(victim)) << "the file behind the link is unchanged";
}

struct SMountPointBuffer {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    wchar_t path[64];
};

// An empty folder made a junction to `ntTarget` ("\RPC Control").
bool MakeJunction(const std::wstring& folder, const std::wstring& ntTarget)
{
    if (!::CreateDirectoryW(folder.c_str(), nullptr) || ntTarget.size() > 60) {
        return false;
    }
    SMountPointBuffer buffer = {};
    buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer.substituteLength = static_cast<WORD>(ntTarget.size() * sizeof(wchar_t));
    buffer.printOffset = static_cast<WORD>(buffer.substituteLength + sizeof(wchar_t));
    ntTarget.copy(buffer.path, ntTarget.size());
    buffer.dataLength = static_cast<WORD>(4 * sizeof(WORD) + buffer.printOffset + sizeof(wchar_t));
    HANDLE handle = ::CreateFileW(folder.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD returned = 0;
    const BOOL set = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &buffer, 8 + buffer.dataLength, nullptr, 0,
                                       &returned, nullptr);
    ::CloseHandle(handle);
    return set != FALSE;
}

// An object-manager symbolic link; it lasts while the handle is open.
HANDLE MakeObjectLink(const std::wstring& name, const std::wstring& ntTarget)
{
    using CreateLinkFn = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PUNICODE_STRING);
    const auto createLink = reinterpret_cast<CreateLinkFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtCreateSymbolicLinkObject")));
    if (createLink == nullptr) {
        return nullptr;
    }
    std::wstring nameCopy = name;
    std::wstring targetCopy = ntTarget;
    UNICODE_STRING linkName = {static_cast<USHORT>(nameCopy.size() * 2), static_cast<USHORT>(nameCopy.size() * 2),
                               &nameCopy[0]};
    UNICODE_STRING target = {static_cast<USHORT>(targetCopy.size() * 2), static_cast<USHORT>(targetCopy.size() * 2),
                             &targetCopy[0]};
    OBJECT_ATTRIBUTES attributes = {};
    attributes.Length = sizeof(attributes);
    attributes.ObjectName = &linkName;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    HANDLE link = nullptr;
    const ACCESS_MASK SYMBOLIC_LINK_ALL = 0xF0001;
    return createLink(&link, SYMBOLIC_LINK_ALL, &attributes, &target) >= 0 ? link : nullptr;
}

std::wstring Lower(std::wstring text)
{
    if (!text.empty()) {
        ::CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    }
    return text;
}

std::vector<std::wstring> FolderNames(const std::wstring& pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..") {
            names.push_back(found.cFileName);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

}  // namespace

// A symbolic link at the log's name (an administrator's own run: the log is
// in %TEMP%), pointing at a file past the 5 MiB rule.
TEST(WindowsOnly, ASymbolicLinkAtTheLogsNameIsNeitherWrittenNorDeleted)
{
    const std::wstring folder = MakeScratchFolder(L"kit-log-symlink");
    const std::wstring victim = MakeScratchFolder(L"kit-log-symlink-victim") + L"\\victim.txt";
    const size_t size = static_cast<size_t>(LOG_LIMIT) + 1;
    ASSERT_TRUE(WriteFileBytes(victim, Bytes(size)));
    ASSERT_TRUE(::CreateSymbolicLinkW((folder + L"\\Oldscan.log").c_str(), victim.c_str(), 0))
        << "staging: CreateSymbolicLinkW failed with " << ::GetLastError();

    ExpectNothingThroughTheLink(folder, victim, size);
    ::DeleteFileW((folder + L"\\Oldscan.log").c_str());
    RemoveTree(folder);
}

// The folder a junction to "\RPC Control", where an object-manager link of
// the log's name points at a file: the classic way round a program that
// refuses reparse points at the name itself.
TEST(WindowsOnly, AJunctionToAnObjectManagerLinkAtTheLogsNameIsNeitherWrittenNorDeleted)
{
    const std::wstring victim = MakeScratchFolder(L"kit-log-junction-victim") + L"\\victim.txt";
    const size_t size = static_cast<size_t>(LOG_LIMIT) + 1;
    ASSERT_TRUE(WriteFileBytes(victim, Bytes(size)));
    const std::wstring junction = TempFolder() + L"\\kit-log-junction";
    ::RemoveDirectoryW(junction.c_str());
    ASSERT_TRUE(MakeJunction(junction, L"\\RPC Control")) << "staging: the junction, error " << ::GetLastError();
    HANDLE link = MakeObjectLink(L"\\RPC Control\\Oldscan.log", L"\\??\\" + victim);
    EXPECT_NE(nullptr, link) << "staging: NtCreateSymbolicLinkObject failed";
    if (link != nullptr) {
        ExpectNothingThroughTheLink(junction, victim, size);
        ::CloseHandle(link);
    }
    EXPECT_TRUE(::RemoveDirectoryW(junction.c_str()));
}

// "<Windows>\Temp\Oldscan" made beforehand by a user who is not an
// administrator, with a DACL that lets everyone write: a system-account run
// must work elsewhere and put nothing there.
TEST(WindowsOnly, AProtectedFolderMadeByAnotherUserIsNotUsed)
{
    const std::wstring shared = QueryWindowsFolder() + L"\\Temp";
    const std::wstring usual = shared + L"\\Oldscan";
    const std::wstring saved = usual + L".kit-saved";
    const bool hadOne = ::GetFileAttributesW(usual.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (hadOne) {
        ASSERT_TRUE(::MoveFileW(usual.c_str(), saved.c_str())) << "the checker's own folder is set aside first";
    }
    const std::vector<std::wstring> before = FolderNames(shared + L"\\Oldscan.*");
    ASSERT_TRUE(::CreateDirectoryW(usual.c_str(), nullptr));
    HANDLE folder = ::CreateFileW(usual.c_str(), WRITE_OWNER | WRITE_DAC | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, folder);
    EXPECT_TRUE(GiveToAnotherUser(folder, SE_FILE_OBJECT, L"O:BUD:P(A;OICI;FA;;;WD)")) << "staging: owner and DACL";
    ::CloseHandle(folder);

    {
        CTempFolderSetting setting(shared);
        std::wstring note;
        const std::wstring chosen = PrepareRunTempFolder(note);
        EXPECT_EQ(0u, Lower(chosen).find(Lower(usual + L"."))) << ToUtf8(chosen);
        EXPECT_NE(std::wstring::npos, note.find(L"is not the checker's own")) << ToUtf8(note);
        EXPECT_EQ(0u, RunOldscanWithTemp(shared));
    }
    EXPECT_TRUE(FolderNames(usual + L"\\*").empty()) << "nothing of the run went into the user's folder";

    RemoveTree(usual);
    const std::vector<std::wstring> after = FolderNames(shared + L"\\Oldscan.*");
    for (const std::wstring& name : after) {
        if (std::find(before.begin(), before.end(), name) == before.end() && name != L"Oldscan.kit-saved") {
            RemoveTree(shared + L"\\" + name);
        }
    }
    if (hadOne) {
        EXPECT_TRUE(::MoveFileW(saved.c_str(), usual.c_str()));
    }
}

// A key whose DACL lets everyone read it and nobody delete it: Windows
// refuses the deletion (Wine grants it), and the registry functions must say
// so and count the key as still there.
TEST(WindowsOnly, AKeyWhoseDaclRefusesDeletingIsReportedAndKept)
{
    const std::wstring base = L"Software\\OldscanKitCheck";
    const std::wstring locked = base + L"\\Locked";
    RegRemoveTree(HKEY_LOCAL_MACHINE, base);
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, locked, L"v", L"1"));
    ASSERT_TRUE(SetMachineKeyDacl(locked, L"D:P(A;;KR;;;WD)"));

    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    EXPECT_TRUE(registry.KeyExists(locked, HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(registry.DeleteSingleKey(locked));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, locked));
    EXPECT_FALSE(DeleteKeyTree(base, HKEY_LOCAL_MACHINE, FALSE));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, locked));

    SetMachineKeyDacl(locked, nullptr);
    RegRemoveTree(HKEY_LOCAL_MACHINE, base);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, base));
}

// "Global\Quillon Oldscan checker" created first by a user who is not an
// administrator, and held by him: he must not be able to keep the checker
// from running. The plan names every wait it would do.
TEST(WindowsOnly, ACheckerMutexCreatedFirstByAnotherUserDoesNotHoldOffTheChecker)
{
    HANDLE squatted = ::CreateMutexW(nullptr, TRUE, L"Global\\Quillon Oldscan checker");
    ASSERT_NE(nullptr, squatted);
    ASSERT_NE(ERROR_ALREADY_EXISTS, ::GetLastError()) << "another checker runs: the check needs a quiet machine";
    EXPECT_TRUE(GiveToAnotherUser(squatted, SE_KERNEL_OBJECT, L"O:BUD:(A;;GA;;;WD)")) << "staging: owner and DACL";

    const std::wstring package = MakeScratchFolder(L"kit-squatted-package");
    ASSERT_TRUE(WriteTextFile(package + L"\\setup.ini", "[OLDSCAN]\r\n"));
    const std::wstring log = OldscanLogPath();
    ::DeleteFileW(log.c_str());
    EXPECT_EQ(0u, RunOldscanIn(package, L"-S -P"));
    // The checker may log that it ignores the mutex; it must not wait for it.
    for (const std::wstring& message : ReadLogMessages(log)) {
        EXPECT_EQ(std::wstring::npos, message.find(L"would wait for Global\\Quillon Oldscan checker"))
            << ToUtf8(message);
        EXPECT_EQ(std::wstring::npos, message.find(L"Another Oldscan is running")) << ToUtf8(message);
    }
    ::ReleaseMutex(squatted);
    ::CloseHandle(squatted);
    RemoveTree(package);
}

// GetTempPath2W is what gives a system-account run a folder only the system
// may write; the program takes its answer before GetTempPathW's.
TEST(WindowsOnly, GetTempPath2WIsPresentAndItsAnswerIsTaken)
{
    using TempPath2Fn = DWORD(WINAPI*)(DWORD, LPWSTR);
    const auto tempPath2 = reinterpret_cast<TempPath2Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
    ASSERT_NE(nullptr, tempPath2) << "this Windows lacks GetTempPath2W (Windows 11, Server 2022, or Windows 10 "
                                     "with the updates of 2022 have it)";
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = tempPath2(MAX_PATH + 1, buffer);
    ASSERT_GT(length, 0u);
    STempFolderFacts facts;
    facts.tempPath = QueryTempPath();
    facts.hasTempPath2 = true;
    facts.tempPath2 = std::wstring(buffer, length);
    facts.windowsFolder = QueryWindowsFolder();
    facts.tempPath2Protected = true;
    EXPECT_EQ(facts.tempPath2, ChooseTempFolder(facts).folder);
    // The run's folder is the answer in its final form (letter case may
    // differ), or a protected folder inside it when others may write there.
    std::wstring note;
    EXPECT_EQ(0u, Lower(PrepareRunTempFolder(note)).find(Lower(facts.tempPath2))) << ToUtf8(note);
}

// Windows gives the console user's token only to the local system account
// (a service in session 0); an administrator is refused, so his run is
// never the special case. Run the kit as the system account (psexec -s) to
// check the other answer.
TEST(WindowsOnly, TheConsoleUsersTokenIsGivenOnlyToTheSystemAccountInSessionZero)
{
    DWORD session = ~0u;
    ASSERT_TRUE(::ProcessIdToSessionId(::GetCurrentProcessId(), &session));
    std::vector<BYTE> own;
    PSID user = QueryOwnUserSid(own);
    ASSERT_NE(nullptr, user);
    const bool system = ::IsWellKnownSid(user, WinLocalSystemSid) != FALSE;
    const bool someoneAtTheConsole = ::WTSGetActiveConsoleSessionId() != 0xFFFFFFFF;
    ::SetLastError(0);
    const bool obtainable = IsConsoleUserTokenObtainable() != FALSE;
    if (system && session == 0 && someoneAtTheConsole) {
        EXPECT_TRUE(obtainable) << "the system account in session 0 with a user at the console";
    } else {
        EXPECT_FALSE(obtainable) << "session " << session << (system ? ", system account" : ", not the system account");
    }
}

int main(int argc, char** argv)
{
    if (RunningUnderWine()) {
        std::printf("needs Windows: Wine cannot stage these cases (links, owners, DACLs, sessions as Windows has them)\n");
        return EXIT_NEEDS_WINDOWS;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
