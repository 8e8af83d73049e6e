// Files and folders judged on the handle: the decision on the values a
// handle reports (what only Windows can show: the reparse attribute,
// GetTempPath2W, owners and DACLs of other accounts), and the real opens
// under Wine, where a host symbolic link stands in for a junction.
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include <string>

#include "TestSupport.h"
#include "system/RunTempFolder.h"
#include "system/SafeFile.h"
#include "system/Text.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

// This form has no long-path prefix, while PlainFacts reports one, so even the plain case needs a
// comparison that looks past the prefix.
const wchar_t INTENDED[] = L"C:\\Windows\\Temp\\Oldscan\\Oldscan.log";

// The baseline JudgeOpenedFile accepts. A case in the table below changes at most one field of it,
// so a different verdict can be put down to that field alone.
SFileFacts PlainFacts()
{
    SFileFacts facts;
    // The other fields count only when this is set: the last case clears it, leaves good values
    // everywhere else and still expects FILE_NOT_QUERIED.
    facts.queried = true;
    facts.attributes = FILE_ATTRIBUTE_ARCHIVE;
    // Exactly one name is required. Both 2 and 0 lead to FILE_HAS_OTHER_NAMES, so a count that was
    // not filled in is refused as well.
    facts.linkCount = 1;
    facts.finalPath = L"\\\\?\\C:\\Windows\\Temp\\Oldscan\\Oldscan.log";
    return facts;
}

// A SID from its string form, freed with the owner.
class CSid {
public:
    // The call allocates the SID with LocalAlloc, which is why the destructor uses LocalFree. Text
    // that does not parse leaves the pointer null, and LocalFree accepts null.
    explicit CSid(const wchar_t* text) { ::ConvertStringSidToSidW(text, &m_sid); }
    ~CSid() { ::LocalFree(m_sid); }
    // A copy would free the same block a second time.
    CSid(const CSid&) = delete;
    CSid& operator=(const CSid&) = delete;
    PSID Get() const { return m_sid; }

private:
    PSID m_sid = nullptr;
};

// The DACL of an SDDL descriptor, freed with the owner.
class CDacl {
public:
    explicit CDacl(const wchar_t* sddl)
    {
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &m_descriptor, nullptr);
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        // After a failed parse there is no descriptor to ask, and m_dacl stays null.
        if (m_descriptor != nullptr) {
            ::GetSecurityDescriptorDacl(m_descriptor, &present, &m_dacl, &defaulted);
        }
    }
    ~CDacl() { ::LocalFree(m_descriptor); }
    CDacl(const CDacl&) = delete;
    CDacl& operator=(const CDacl&) = delete;
    // Get() returns null both for a failed parse and for a descriptor without a DACL; this tells
    // the two apart.
    bool Parsed() const { return m_descriptor != nullptr; }
    const ACL* Get() const { return m_dacl; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    // Points into the block m_descriptor owns: it is not freed by itself and must not be used once
    // the CDacl is gone.
    PACL m_dacl = nullptr;
};

}  // namespace

TEST(SafeFileDecision, OnlyAPlainFileAtTheIntendedPathIsUsable)
{
    const struct {
        const char* name;
        // The edits are lambdas without captures, so they convert to plain function pointers and
        // fit in a constant table.
        void (*change)(SFileFacts&);
        // Says which kind the caller asked for. The reparse point folder passes true and has the
        // directory attribute, so only the reparse attribute can be what refuses it.
        bool folderWanted;
        FileVerdict expected;
    } cases[] = {
        {"plain file", [](SFileFacts&) {}, false, FILE_USABLE},
        {"other letter case, no long-path prefix",
         [](SFileFacts& f) { f.finalPath = L"c:\\WINDOWS\\temp\\oldscan\\OLDSCAN.LOG"; }, false, FILE_USABLE},
        // Windows reports a junction or symbolic link opened itself so.
        {"reparse point", [](SFileFacts& f) { f.attributes |= FILE_ATTRIBUTE_REPARSE_POINT; }, false,
         FILE_IS_REPARSE_POINT},
        {"reparse point folder",
         [](SFileFacts& f) { f.attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT; }, true,
         FILE_IS_REPARSE_POINT},
        {"second hard link", [](SFileFacts& f) { f.linkCount = 2; }, false, FILE_HAS_OTHER_NAMES},
        {"no hard link reported", [](SFileFacts& f) { f.linkCount = 0; }, false, FILE_HAS_OTHER_NAMES},
        {"object-manager link: the handle is elsewhere",
         [](SFileFacts& f) { f.finalPath = L"\\\\?\\C:\\Windows\\System32\\config\\SAM"; }, false, FILE_ELSEWHERE},
        {"same name in a longer folder",
         [](SFileFacts& f) { f.finalPath = L"\\\\?\\C:\\Windows\\Temp\\Oldscan\\Oldscan.log\\x"; }, false,
         FILE_ELSEWHERE},
        {"a folder where a file is wanted", [](SFileFacts& f) { f.attributes = FILE_ATTRIBUTE_DIRECTORY; }, false,
         FILE_IS_FOLDER},
        {"a file where a folder is wanted", [](SFileFacts&) {}, true, FILE_NOT_FOLDER},
        {"handle did not answer", [](SFileFacts& f) { f.queried = false; }, false, FILE_NOT_QUERIED},
    };
    for (const auto& c : cases) {
        // Built anew in each round, so the edit of one case does not reach the next.
        SFileFacts facts = PlainFacts();
        c.change(facts);
        // The path has to match as a whole and without regard to letter case. In the longer folder
        // case INTENDED is the beginning of the reported path, followed by "\x", and a comparison
        // of beginnings alone would let it through.
        EXPECT_EQ(c.expected, JudgeOpenedFile(facts, INTENDED, c.folderWanted)) << c.name;
    }
}

// The first argument is the owner found on the object, the second the account the checker runs as.
// Administrators and the system pass whatever the second one is; another account passes by being
// equal to it.
TEST(SafeFileDecision, OwnersTrustedAreTheAdministratorsTheSystemAndTheCheckersOwnAccount)
{
    const CSid administrators(L"S-1-5-32-544");
    const CSid system(L"S-1-5-18");
    const CSid self(L"S-1-5-21-1-2-3-500");
    const CSid user(L"S-1-5-21-1-2-3-1001");
    const CSid users(L"S-1-5-32-545");
    EXPECT_TRUE(IsTrustedOwner(administrators.Get(), system.Get()));
    EXPECT_TRUE(IsTrustedOwner(system.Get(), self.Get()));
    // The same SID stands in both places, so this owner is accepted as the checker's own account.
    EXPECT_TRUE(IsTrustedOwner(self.Get(), self.Get()));
    EXPECT_FALSE(IsTrustedOwner(user.Get(), system.Get()));
    // The built-in Users group is refused although it is a well-known SID of the same S-1-5-32
    // family as the administrators.
    EXPECT_FALSE(IsTrustedOwner(users.Get(), self.Get()));
    // A missing own account must not match an ordinary owner, and in the next line a missing owner
    // must not match either.
    EXPECT_FALSE(IsTrustedOwner(user.Get(), nullptr));
    EXPECT_FALSE(IsTrustedOwner(nullptr, self.Get()));
}

TEST(SafeFileDecision, AFolderIsProtectedOnlyWhenNobodyElseMayWriteIntoIt)
{
    // Passed as the checker's own account in all cases, so the entries for user accounts and
    // groups cannot pass as its own.
    const CSid system(L"S-1-5-18");
    const struct {
        // In these strings the last field of an entry names who it is for: BA administrators, SY
        // system, BU users, AU authenticated users, CO creator owner, WD everyone. In the rights
        // field WD means something else, the right to change the DACL. IO marks an entry that is
        // only inherited by what is created inside; it counts against the folder all the same. The
        // entry that denies everyone grants nothing, so it does no harm.
        const wchar_t* sddl;
        bool expected;
    } cases[] = {
        {L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", true},
        {L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", true},  // users read and list
        {L"D:(D;;FA;;;WD)(A;;FA;;;BA)", true},
        // What "<Windows>\Temp" grants users: create files, create folders.
        {L"D:(A;;FA;;;BA)(A;;0x6;;;BU)", false},
        {L"D:(A;;FA;;;BA)(A;;FA;;;S-1-5-21-1-2-3-1001)", false},
        {L"D:(A;;FW;;;WD)", false},
        {L"D:(A;;GA;;;AU)", false},
        {L"D:(A;;WD;;;BU)", false},  // may change the DACL
        {L"D:(A;OICIIO;GA;;;CO)(A;;FA;;;BA)", false},  // whoever creates inside owns it
        {L"D:", true},  // an empty DACL grants nothing
    };
    for (const auto& c : cases) {
        const CDacl dacl(c.sddl);
        // Needed before the verdict: a string that failed to parse would hand over a null DACL,
        // which is answered with false, and the cases that expect false would pass without being
        // tested.
        ASSERT_TRUE(dacl.Parsed()) << ToUtf8(c.sddl);
        EXPECT_EQ(c.expected, OnlyTrustedMayWrite(dacl.Get(), system.Get())) << ToUtf8(c.sddl);
    }
    // The opposite of the empty DACL "D:" above: no DACL at all means no restriction, so the two
    // must not be treated alike.
    EXPECT_FALSE(OnlyTrustedMayWrite(nullptr, system.Get())) << "a null DACL grants everything";
}

TEST(SafeFileDecision, ATemporaryFolderOthersMayWriteGetsAProtectedFolderOfItsOwn)
{
    const struct {
        const char* name;
        // Filled by position: the GetTempPathW answer, whether GetTempPath2W exists, its answer,
        // the Windows folder, then whether the first and the second path are protected. A new
        // field in the middle of STempFolderFacts would shift the values of all rows.
        STempFolderFacts facts;
        const wchar_t* folder;
        // True when the chosen folder is open to others and the run has to make a protected folder
        // inside it. The path decides too: "c:\windows\temp" is reported as protected, yet it is
        // the Windows folder plus "Temp" in other letter case, so true is expected.
        bool ownFolder;
    } cases[] = {
        // The system account on a Windows with GetTempPath2W.
        {"system account, GetTempPath2W",
         {L"C:\\Windows\\Temp\\", true, L"C:\\Windows\\SystemTemp\\", L"C:\\Windows", false, true},
         L"C:\\Windows\\SystemTemp\\", false},
        {"system account, no GetTempPath2W", {L"C:\\Windows\\Temp\\", false, L"", L"C:\\Windows", false, false},
         L"C:\\Windows\\Temp\\", true},
        // Under Wine the shared folder reads as protected: its path tells.
        {"the shared folder reads as protected", {L"C:\\Windows\\Temp\\", false, L"", L"C:\\Windows", true, false},
         L"C:\\Windows\\Temp\\", true},
        {"GetTempPath2W fails", {L"C:\\Windows\\TEMP\\", true, L"", L"C:\\Windows", false, false},
         L"C:\\Windows\\TEMP\\", true},
        // For any other account GetTempPath2W answers what GetTempPathW does.
        {"administrator's own run",
         {L"C:\\Users\\admin\\AppData\\Local\\Temp\\", true, L"C:\\Users\\admin\\AppData\\Local\\Temp\\",
          L"C:\\Windows", true, true},
         L"C:\\Users\\admin\\AppData\\Local\\Temp\\", false},
        {"administrator's own run, no GetTempPath2W",
         {L"C:\\Users\\admin\\AppData\\Local\\Temp\\", false, L"", L"C:\\Windows", true, false},
         L"C:\\Users\\admin\\AppData\\Local\\Temp\\", false},
        // A system-account run whose TEMP names a folder all may write.
        {"TEMP where everyone may write", {L"C:\\ProgramData\\Tool\\Temp\\", false, L"", L"C:\\Windows", false, false},
         L"C:\\ProgramData\\Tool\\Temp\\", true},
        {"GetTempPath2W where everyone may write",
         {L"C:\\ProgramData\\Tool\\Temp\\", true, L"C:\\ProgramData\\Tool\\Temp\\", L"C:\\Windows", true, false},
         L"C:\\ProgramData\\Tool\\Temp\\", true},
        {"no temporary folder reported", {L"", false, L"", L"C:\\WINDOWS", false, false}, L"C:\\WINDOWS\\Temp\\", true},
        {"no trailing backslash", {L"c:\\windows\\temp", false, L"", L"C:\\Windows", true, false},
         L"c:\\windows\\temp\\", true},
    };
    for (const auto& c : cases) {
        const STempFolderChoice choice = ChooseTempFolder(c.facts);
        // Compared with letter case, unlike the paths inside the decision: an answer keeps the
        // spelling it came in. An empty answer becomes the Windows folder plus "\Temp\", and a
        // missing last backslash is added, so "c:\windows\temp" gives "c:\windows\temp\".
        EXPECT_EQ(c.folder, choice.folder) << c.name;
        EXPECT_EQ(c.ownFolder, choice.ownFolderNeeded) << c.name;
    }
}

// Keeps the names being opened in one folder and the file they lead to in another, so that a test
// can see whether an operation on the first reached the second.
class SafeFileUnderWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = MakeScratchFolder(L"safe-file");
        m_victimFolder = MakeScratchFolder(L"safe-file-victim");
        m_victim = m_victimFolder + L"\\victim.txt";
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // victim that was not written.
        ASSERT_TRUE(WriteFileBytes(m_victim, "the victim's own bytes"));
    }

    std::wstring In(const wchar_t* name) const { return m_folder + L"\\" + name; }

    std::wstring m_folder;
    std::wstring m_victimFolder;
    std::wstring m_victim;
};

TEST_F(SafeFileUnderWine, APlainFileOpensAndALinkOrSecondNameIsRefused)
{
    ASSERT_TRUE(WriteFileBytes(In(L"plain.txt"), "plain"));
    CSafeFile file;
    // Shows that the checks let an ordinary file through; without it, a CSafeFile that refused
    // everything would pass the rest of this test.
    EXPECT_EQ(FILE_USABLE, file.Open(In(L"plain.txt"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    file.Close();

    ASSERT_TRUE(LinkToPrefixPath(In(L"link.txt"), m_victim));
    // Only a refusal is asked for, not a certain verdict, since a link can be caught by more than
    // one of the checks.
    EXPECT_NE(FILE_USABLE, file.Open(In(L"link.txt"), GENERIC_WRITE, 0, OPEN_EXISTING));
    // Null and INVALID_HANDLE_VALUE both count as no handle, so either way of marking the closed
    // state passes.
    EXPECT_FALSE(file.Get() != nullptr && file.Get() != INVALID_HANDLE_VALUE) << "a refused handle stays open";

    // A hard link has no reparse attribute and its path is the one asked for, so the link count of
    // 2 is what gives it away.
    ASSERT_TRUE(::CreateHardLinkW(In(L"hard.txt").c_str(), m_victim.c_str(), nullptr));
    EXPECT_EQ(FILE_HAS_OTHER_NAMES, file.Open(In(L"hard.txt"), GENERIC_WRITE, 0, OPEN_EXISTING));
    EXPECT_EQ(FILE_NOT_OPENED, file.Open(In(L"missing.txt"), GENERIC_READ, 0, OPEN_EXISTING));
    // The folder is opened and then judged, so the verdict is FILE_IS_FOLDER, in contrast to
    // FILE_NOT_OPENED for the missing name above.
    EXPECT_EQ(FILE_IS_FOLDER, file.Open(m_victimFolder, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
}

TEST_F(SafeFileUnderWine, NothingIsWrittenTruncatedOrDeletedThroughALink)
{
    // The victim is watched through a second name: Wine, unlike Windows,
    // deletes the target of a link.
    const std::wstring watch = m_victimFolder + L"\\watch.txt";
    // The extra name also raises the victim's link count to 2, one more reason for refusal, so the
    // checks below ask only for a verdict other than FILE_USABLE.
    ASSERT_TRUE(::CreateHardLinkW(watch.c_str(), m_victim.c_str(), nullptr));
    ASSERT_TRUE(LinkToPrefixPath(In(L"Oldscan.log"), m_victim));

    // Starts with the wrong answer, so a function that returned without setting the verdict would
    // be noticed. The flag for deletion below starts as true for the same reason.
    FileVerdict verdict = FILE_USABLE;
    EXPECT_FALSE(OpenPrivateFileToAppend(In(L"Oldscan.log"), verdict));
    EXPECT_NE(FILE_USABLE, verdict);
    bool deleted = true;
    // With a limit of 0 the 22 bytes of the victim are over it, so its size cannot be why it is
    // spared.
    EXPECT_NE(FILE_USABLE, DeleteFileLargerThan(In(L"Oldscan.log"), 0, deleted));
    EXPECT_FALSE(deleted);
    EXPECT_NE(FILE_USABLE, DeletePlainFile(In(L"Oldscan.log")));
    EXPECT_NE(FILE_USABLE, CheckPlainFile(In(L"Oldscan.log")));
    // Read once after all four calls: truncated, appended or replaced content would show here, and
    // the bytes stay readable even if the first name were deleted.
    EXPECT_EQ("the victim's own bytes", ReadFileBytes(watch));
}

TEST_F(SafeFileUnderWine, ThePlainFileIsSizedAndDeletedOnItsHandle)
{
    ASSERT_TRUE(WriteFileBytes(In(L"small.log"), "12345"));
    bool deleted = true;
    // The limit itself is still allowed: 5 bytes are not larger than 5, so the file stays, while
    // the limit of 4 below removes it. FILE_USABLE is returned both times, so only the flag tells
    // whether the file went.
    EXPECT_EQ(FILE_USABLE, DeleteFileLargerThan(In(L"small.log"), 5, deleted));
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(FileExists(In(L"small.log")));
    EXPECT_EQ(FILE_USABLE, DeleteFileLargerThan(In(L"small.log"), 4, deleted));
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(FileExists(In(L"small.log")));

    FileVerdict verdict = FILE_NOT_OPENED;
    {
        // The block ends the life of the handle before the file is opened again; the first opening
        // has to create the file, as nothing has written it yet.
        UniqueHandle log = OpenPrivateFileToAppend(In(L"new.log"), verdict);
        ASSERT_TRUE(log);
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(log.Get(), "ab", 2, &written, nullptr));
    }
    EXPECT_EQ(FILE_USABLE, verdict);
    {
        // A new handle normally starts at offset 0. Without appending, "cd" would overwrite "ab"
        // instead of giving "abcd".
        UniqueHandle log = OpenPrivateFileToAppend(In(L"new.log"), verdict);
        ASSERT_TRUE(log);
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(log.Get(), "cd", 2, &written, nullptr));
    }
    EXPECT_EQ("abcd", ReadFileBytes(In(L"new.log"))) << "the checker's own log is appended to";
    EXPECT_EQ(FILE_USABLE, DeletePlainFile(In(L"new.log")));
    EXPECT_FALSE(FileExists(In(L"new.log")));
}

TEST_F(SafeFileUnderWine, TheProtectedFolderInTheSharedTemporaryFolderIsMadeOnceAndKept)
{
    // The variable belongs to the whole test process, so its value is kept here and put back
    // before the results are compared.
    wchar_t saved[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"TMP", saved, MAX_PATH);
    // TMP is the first variable GetTempPathW looks at, so this steers the run into the shared
    // folder.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TMP", L"C:\\windows\\temp"));
    // Removes what an earlier run left, so that the first call has to make the folder and the
    // second has to accept the one it finds.
    RemoveTree(L"C:\\windows\\temp\\Oldscan");
    std::wstring note;
    const std::wstring first = PrepareRunTempFolder(note);
    EXPECT_TRUE(note.empty()) << ToUtf8(note);
    const std::wstring second = PrepareRunTempFolder(note);
    EXPECT_TRUE(note.empty()) << ToUtf8(note);

    // A folder planted at the name leads elsewhere: a fresh name is made.
    RemoveTree(L"C:\\windows\\temp\\Oldscan");
    // Puts a link to the victim folder at the very name the two calls before had used.
    ASSERT_TRUE(LinkToPrefixPath(L"C:\\windows\\temp\\Oldscan", m_victimFolder));
    const std::wstring planted = PrepareRunTempFolder(note);
    ::SetEnvironmentVariableW(L"TMP", saved);

    EXPECT_TRUE(EqualsNoCase(L"C:\\windows\\temp\\Oldscan\\", first)) << ToUtf8(first);
    EXPECT_EQ(first, second);
    // Position 0 means the path starts this way. The dot matters: the usual folder goes on with a
    // backslash after "Oldscan", so only a name with something added passes.
    EXPECT_EQ(0u, planted.find(L"C:\\windows\\temp\\Oldscan.")) << ToUtf8(planted);
    EXPECT_NE(std::wstring::npos, note.find(L"is not the checker's own")) << ToUtf8(note);
}
