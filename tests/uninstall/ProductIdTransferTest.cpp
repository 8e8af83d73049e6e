/*
 * Rewrites product codes in scratch response files and compares the bytes, the return values and
 * the log lines with what is expected. The fixture makes a scratch folder the current directory
 * because TransProductID is given bare file names: it reads uninst.bak and creates uninst.iss. The
 * log and the current directory are shared state, so tests that check for the absence of a message
 * start from a deleted log. The last tests need no files: they hand RewriteResponseText a code
 * page directly and ReplaceAll plain strings.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Scenario.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "uninstall/ProductIdTransfer.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

const std::string PACKAGE_CODE = ToUtf8(ISS_PACKAGE_CODE);
// Has 38 characters with its braces, the same as PACKAGE_CODE. The test with the huge file relies
// on this when it expects source and result to be equally long.
const char INSTALLED_CODE[] = "{5A4E2C19-8B7D-4F36-A1C0-E29D6B38F7A4}";

// The code appears four times, twice of them on the Dlg0 line. Expected results are built by
// calling this again with the new code, so they do not depend on any replacing code.
std::string ResponseFile(const std::string& code)
{
    return "[InstallShield Silent]\r\nVersion=v7.00\r\nFile=Response File\r\n"
           "[File Transfer]\r\nOverwrittenReadOnly=NoToAll\r\n"
           "[" + code + "-DlgOrder]\r\nDlg0=" + code + "-MessageBox-0 Dlg1=" + code + "-SdFinish-0\r\nCount=2\r\n"
           "[" + code + "-SdFinish-0]\r\nResult=1\r\n";
}

// Gives the expected bytes where ResponseFile cannot. The search goes on behind the inserted text,
// so a replacement that contains the searched text does not loop. The searched text must not be
// empty: it would match at each position and the loop would not end.
std::string ReplaceBytes(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return static_cast<char>(tolower(c)); });
    return text;
}

// Each test gets an emptied log and works inside m_folder, so the bare names passed to
// TransProductID and the full paths from InFolder mean the same files.
class ProductIdTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = MakeScratchFolder(L"transfer");
        ASSERT_TRUE(::SetCurrentDirectoryW(m_folder.c_str()));
        ::DeleteFileW(OldscanLogPath().c_str());
    }
    // The process has to leave the folder first, because Windows does not remove a directory that
    // is some process's current directory.
    void TearDown() override
    {
        ::SetCurrentDirectoryW(TempFolder().c_str());
        RemoveTree(m_folder);
    }

    std::wstring InFolder(const wchar_t* name) const { return m_folder + L"\\" + name; }

    // Compares whole messages, so a text that is only part of a log message does not count.
    bool LogHas(const std::wstring& message) const
    {
        const auto messages = ReadLogMessages(OldscanLogPath());
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    std::wstring m_folder;
};

// The texts are byte strings with a length of their own, which lets a row contain a null byte.
struct TransferCase {
    const char* name;
    std::string source;
    std::string findText;
    std::string replacement;
    std::string expected;
};

// Finding nothing to replace is a success too: the target is then a plain copy of the source. This
// holds for a code that is absent, one in other case, an empty search text and an empty file.
TEST_F(ProductIdTransferTest, WritesTheRewrittenTextWhateverItsLength)
{
    const std::string response = ResponseFile(PACKAGE_CODE);
    // Six characters more than the code it replaces, so the four places in the response file make
    // the result 24 bytes longer. The short form below has 10 characters instead of 38 and takes
    // away 112 bytes.
    const std::string longer = "{5A4E2C19-8B7D-4F36-A1C0-E29D6B38F7A4-EXTRA}";
    const std::string shorter = "{5A4E2C19}";
    const std::string latin1 = "; Quillon \xE9\xE8\xFC\xDF ";
    // The null byte is added as a string of length one, since a literal converted to std::string
    // would end at it. The second code lies behind it and must be replaced as well.
    const std::string embeddedNull = std::string("[" ) + PACKAGE_CODE + "]\r\n" + std::string(1, '\0') + "tail " + PACKAGE_CODE;
    const TransferCase cases[] = {
        {"same length, every occurrence", response, PACKAGE_CODE, INSTALLED_CODE, ResponseFile(INSTALLED_CODE)},
        {"two on one line", std::string(PACKAGE_CODE) + PACKAGE_CODE + "\r\n", PACKAGE_CODE, INSTALLED_CODE,
         std::string(INSTALLED_CODE) + INSTALLED_CODE + "\r\n"},
        {"longer replacement", response, PACKAGE_CODE, longer, ResponseFile(longer)},
        {"shorter replacement", response, PACKAGE_CODE, shorter, ResponseFile(shorter)},
        {"code not in the file", ResponseFile(INSTALLED_CODE), PACKAGE_CODE, INSTALLED_CODE,
         ResponseFile(INSTALLED_CODE)},
        {"code in other case is not replaced", ResponseFile(Lower(PACKAGE_CODE)), PACKAGE_CODE, INSTALLED_CODE,
         ResponseFile(Lower(PACKAGE_CODE))},
        {"empty text to replace", response, "", INSTALLED_CODE, response},
        {"empty file", "", PACKAGE_CODE, INSTALLED_CODE, ""},
        {"ANSI characters survive", latin1 + response, PACKAGE_CODE, INSTALLED_CODE,
         latin1 + ResponseFile(INSTALLED_CODE)},
        {"text after a null byte is kept", embeddedNull, PACKAGE_CODE, INSTALLED_CODE,
         ReplaceBytes(embeddedNull, PACKAGE_CODE, INSTALLED_CODE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The target of the previous row is deleted together with this, as TransProductID refuses
        // to write to a file that already exists.
        ASSERT_TRUE(WriteFileBytes(InFolder(L"uninst.bak"), c.source));
        ::DeleteFileW(InFolder(L"uninst.iss").c_str());
        EXPECT_TRUE(TransProductID(ToWide(c.findText), L"uninst.bak", L"uninst.iss", ToWide(c.replacement)));
        const std::string written = ReadFileBytes(InFolder(L"uninst.iss"));
        EXPECT_EQ(c.expected.size(), written.size());
        // The comparison of std::string goes by length and so includes null bytes and what follows
        // them.
        EXPECT_TRUE(c.expected == written) << "got: " << written;
        EXPECT_EQ(c.source, ReadFileBytes(InFolder(L"uninst.bak"))) << "the source must stay as it was";
    }
    // The log is not cleared between the rows, so this shows that success was logged, not that
    // each row logged it.
    EXPECT_TRUE(LogHas(L"TransProductID Write file success!"));
}

TEST_F(ProductIdTransferTest, AnExistingTargetIsNeverOverwritten)
{
    // The name is free after the move; anything there was put there by
    // somebody else meanwhile.
    ASSERT_TRUE(WriteFileBytes(InFolder(L"uninst.bak"), ResponseFile(PACKAGE_CODE)));
    // Longer than the rewritten text would be, so truncating the file and writing over its
    // beginning would both show in the comparison below.
    ASSERT_TRUE(WriteFileBytes(InFolder(L"uninst.iss"), std::string(8192, 'x')));
    EXPECT_FALSE(TransProductID(ToWide(PACKAGE_CODE), L"uninst.bak", L"uninst.iss", ToWide("{5A4E2C19}")));
    EXPECT_EQ(std::string(8192, 'x'), ReadFileBytes(InFolder(L"uninst.iss")));
    EXPECT_TRUE(LogHas(L"TransProductID Open file error!"));
}

// Both ends are tried: the source as a link and the target as a link. In each case the call must
// fail at opening, before any bytes move, and the files behind the links must keep their content.
TEST_F(ProductIdTransferTest, NothingIsReadOrWrittenThroughALink)
{
    const std::wstring victims = MakeScratchFolder(L"transfer-victims");
    const std::wstring secret = victims + L"\\secret.txt";
    const std::wstring chosen = victims + L"\\chosen.txt";
    // The linked file holds a proper response text, so nothing but the link itself can be the
    // cause of the refusal.
    ASSERT_TRUE(WriteFileBytes(secret, ResponseFile(PACKAGE_CODE)));
    ASSERT_TRUE(WriteFileBytes(chosen, "the victim's own bytes"));
    const struct {
        const char* name;
        bool linkSource;
    } cases[] = {{"source a link to a file the user may not read", true},
                 {"target a link to a file of the user's choice", false}};
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Outside the test's folder, whose removal Wine would take through the links.
        const std::wstring folder = victims + L"\\links" + std::to_wstring(++index);
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        // Each case moves to its own folder, because the file names passed below are relative.
        // TearDown later leaves it again.
        ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
        ::DeleteFileW(OldscanLogPath().c_str());
        if (c.linkSource) {
            ASSERT_TRUE(LinkToPrefixPath(folder + L"\\uninst.bak", secret));
        } else {
            ASSERT_TRUE(WriteFileBytes(folder + L"\\uninst.bak", ResponseFile(PACKAGE_CODE)));
            ASSERT_TRUE(LinkToPrefixPath(folder + L"\\uninst.iss", chosen));
        }
        EXPECT_FALSE(TransProductID(ToWide(PACKAGE_CODE), L"uninst.bak", L"uninst.iss", ToWide(INSTALLED_CODE)));
        EXPECT_TRUE(LogHas(L"TransProductID Open file error!"));
        EXPECT_FALSE(LogHas(L"TransProductID Write file success!"));
        // Only this case can check for a missing target; in the other one the target's name is
        // taken by the link from the start.
        if (c.linkSource) {
            EXPECT_FALSE(FileExists(folder + L"\\uninst.iss")) << "the secret's bytes were copied out";
        }
    }
    EXPECT_EQ(ResponseFile(PACKAGE_CODE), ReadFileBytes(secret));
    EXPECT_EQ("the victim's own bytes", ReadFileBytes(chosen));
}

TEST_F(ProductIdTransferTest, RewritesAHugeFile)
{
    std::string source;
    const std::string line = std::string("Dlg=") + PACKAGE_CODE + "-SdWelcome-0 ; padding padding padding\r\n";
    // Lines of 82 bytes are added until 6 MiB (6291456 bytes) are reached, which takes 76726 of
    // them and ends at 6291532 bytes. As 82 does not divide a power of two, block borders would
    // fall at changing places in the lines, so code that replaced block by block would miss codes
    // cut in two.
    while (source.size() < 6 * 1024 * 1024) {
        source += line;
    }
    ASSERT_TRUE(WriteFileBytes(InFolder(L"uninst.bak"), source));
    EXPECT_TRUE(TransProductID(ToWide(PACKAGE_CODE), L"uninst.bak", L"uninst.iss", ToWide(INSTALLED_CODE)));
    const std::string written = ReadFileBytes(InFolder(L"uninst.iss"));
    EXPECT_EQ(source.size(), written.size());
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(ReplaceBytes(source, PACKAGE_CODE, INSTALLED_CODE) == written);
    // Does not rely on ReplaceBytes, which made the expected text above.
    EXPECT_EQ(std::string::npos, written.find(PACKAGE_CODE));
}

// The missing source has to be noticed before the target is created, or an empty uninst.iss would
// be left behind.
TEST_F(ProductIdTransferTest, MissingSourceWritesNothing)
{
    EXPECT_FALSE(TransProductID(ToWide(PACKAGE_CODE), L"uninst.bak", L"uninst.iss", ToWide(INSTALLED_CODE)));
    EXPECT_TRUE(LogHas(L"TransProductID Open file error!"));
    EXPECT_FALSE(FileExists(InFolder(L"uninst.iss")));
}

TEST_F(ProductIdTransferTest, TargetThatCannotBeCreatedFails)
{
    ASSERT_TRUE(WriteFileBytes(InFolder(L"uninst.bak"), ResponseFile(PACKAGE_CODE)));
    // A directory takes the name, so the source can be read and only the creation of the target
    // fails. The log message is the same as for a source that cannot be opened.
    ASSERT_TRUE(::CreateDirectoryW(InFolder(L"uninst.iss").c_str(), nullptr));
    EXPECT_FALSE(TransProductID(ToWide(PACKAGE_CODE), L"uninst.bak", L"uninst.iss", ToWide(INSTALLED_CODE)));
    EXPECT_TRUE(LogHas(L"TransProductID Open file error!"));
    EXPECT_FALSE(LogHas(L"TransProductID Write file success!"));
}

// The replacement works on the text, not on its bytes: in a double-byte code
// page the second byte of a character may be the byte of "{".
TEST_F(ProductIdTransferTest, KeepsTheTextOfTheAnsiCodePage)
{
    // The variable lets whoever runs the tests demand a certain code page; without it, this check
    // is skipped and the page in force is used.
    wchar_t expectedCodePage[16] = {};
    if (::GetEnvironmentVariableW(L"OLDSCAN_EXPECT_ACP", expectedCodePage, 16) > 0) {
        ASSERT_EQ(static_cast<UINT>(_wtoi(expectedCodePage)), ::GetACP());
    }
    std::string local;
    switch (::GetACP()) {
    case 932:
        local = "\x93\xFA\x96\x7B\x8C\xEA";  // the word Japanese; its middle character ends in 0x7B
        break;
    case 1252:
        local = "\xE9\xE8\xFC\xDF";
        break;
    default:
        // Ends the test as failed, so that a system with another code page does not pass without
        // having tested anything.
        FAIL() << "no sample text for code page " << ::GetACP();
    }
    // Since the opening brace is missing, the comment line does not contain the full code and has
    // to come out byte for byte as it went in.
    const std::string tail = std::string(PACKAGE_CODE).substr(1);  // the code without its brace
    const std::string comment = "; " + local + tail + "\r\n";
    ASSERT_TRUE(WriteFileBytes(InFolder(L"uninst.bak"), comment + ResponseFile(PACKAGE_CODE)));
    EXPECT_TRUE(TransProductID(ToWide(PACKAGE_CODE), L"uninst.bak", L"uninst.iss", ToWide(INSTALLED_CODE)));
    EXPECT_TRUE(comment + ResponseFile(INSTALLED_CODE) == ReadFileBytes(InFolder(L"uninst.iss")))
        << ReadFileBytes(InFolder(L"uninst.iss"));
}

// Each case fails at a later stage than opening, which is why the open error must be absent from
// the log as well as the success message.
TEST_F(ProductIdTransferTest, ReadAndWriteFailuresAreReported)
{
    using Files = std::function<bool(const std::wstring& source, const std::wstring& target)>;
    const std::string response = ResponseFile(PACKAGE_CODE);
    // The first size, 0x80000000, is 2147483648 bytes, one more than a signed 32-bit number can
    // hold. The last one, 300LL << 20, is 314572800 bytes, which become 600 MiB as UTF-16 text.
    // Sparse files have these lengths without filling the disk.
    const struct {
        const char* name;
        Files prepare;
        std::wstring replacement;
        const wchar_t* logged;
    } cases[] = {
        {"source too large to read into memory",
         [](const std::wstring& source, const std::wstring&) { return MakeSparseFile(source, 0x80000000LL); },
         ToWide(INSTALLED_CODE), L"TransProductID Read file error!"},
        // Beyond what the process can hold: the bytes of a gibibyte, or the
        // text that 300 MiB make (twice their size, and more while rewritten).
        {"source of a gibibyte",
         [](const std::wstring& source, const std::wstring&) { return MakeSparseFile(source, 0x40000000LL); },
         ToWide(INSTALLED_CODE), L"TransProductID Read file error!"},
        {"source of 300 mebibytes",
         [](const std::wstring& source, const std::wstring&) { return MakeSparseFile(source, 300LL << 20); },
         ToWide(INSTALLED_CODE), L"TransProductID Read file error!"},
        // No ANSI code page has these characters; a "?" would name no product.
        {"replacement the code page cannot write",
         [&](const std::wstring& source, const std::wstring&) { return WriteFileBytes(source, response); },
         L"{5A4E2C19-8B7D-4F36-A1C0-E29D6B38F7\x0100\x0101}", L"TransProductID Write file error!"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case.
        const std::wstring folder = m_folder + L"\\" + std::to_wstring(++index);
        // A fresh folder has no uninst.iss from the case before, which would make the call fail at
        // opening instead of at the stage wanted.
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
        ::DeleteFileW(OldscanLogPath().c_str());
        ASSERT_TRUE(c.prepare(folder + L"\\uninst.bak", folder + L"\\uninst.iss"));
        EXPECT_FALSE(TransProductID(ToWide(PACKAGE_CODE), L"uninst.bak", L"uninst.iss", c.replacement));
        EXPECT_TRUE(LogHas(c.logged));
        EXPECT_FALSE(LogHas(L"TransProductID Write file success!"));
        EXPECT_FALSE(LogHas(L"TransProductID Open file error!"));
    }
}

// The conversion with the code pages given, as under Wine the thread's and the
// system's ANSI code pages are always the same.
std::string ReadInWriteIn(const std::string& bytes, UINT readCodePage, UINT writeCodePage)
{
    // Room for 256 characters; a longer input makes the conversion fail and return 0, so this
    // helper is for short samples only.
    wchar_t text[256] = {};
    const int chars = ::MultiByteToWideChar(readCodePage, 0, bytes.data(), static_cast<int>(bytes.size()), text, 256);
    char result[512] = {};
    // The text is not null-terminated by the conversion above, so its length is passed on. If that
    // was 0, this call fails too and the result is an empty string.
    const int length = ::WideCharToMultiByte(writeCodePage, 0, text, chars, result, 512, nullptr, nullptr);
    return std::string(result, static_cast<size_t>(length > 0 ? length : 0));
}

// The code page is a parameter here, so the result does not depend on the system the test runs on,
// unlike the test of the ANSI code page above.
TEST(ResponseTextTest, IsReadAndWrittenInTheOneCodePageGiven)
{
    const std::string japanese = "; \x93\xFA\x96\x7B\x8C\xEA\r\n";  // Shift-JIS; a trail byte is "{"
    const std::string russian = "; \xD0\xF3\xF1\xF1\xEA\xE8\xE9\r\n";  // Windows-1251
    const std::string response = ResponseFile(PACKAGE_CODE);
    const std::string rewritten = ResponseFile(INSTALLED_CODE);
    const struct {
        const char* name;
        UINT codePage;
        std::string source;
        std::wstring replacement;
        // Tells the two failures apart: REWRITE_NOT_TEXT when the source bytes cannot be read in
        // the code page, REWRITE_NOT_WRITABLE when the new text cannot be expressed in it.
        ResponseRewrite result;
        std::string expected;
    } cases[] = {
        {"Shift-JIS", 932, japanese + response, ToWide(INSTALLED_CODE), REWRITE_DONE, japanese + rewritten},
        {"Windows-1251", 1251, russian + response, ToWide(INSTALLED_CODE), REWRITE_DONE, russian + rewritten},
        {"empty", 932, "", ToWide(INSTALLED_CODE), REWRITE_DONE, ""},
        // The NEC-selected form of a character that Shift-JIS also has as an
        // IBM extension: it is read, and written back in the one form.
        {"character of two byte forms", 932, "; \xED\x40\r\n" + response, ToWide(INSTALLED_CODE), REWRITE_DONE,
         "; \xFA\x5C\r\n" + rewritten},
        // A lead byte with no second byte is no character of Shift-JIS.
        {"cut double-byte character", 932, response + "\x93", ToWide(INSTALLED_CODE), REWRITE_NOT_TEXT, ""},
        // Shift-JIS has no e acute: it would come out as a plain "e".
        {"replacement outside the code page", 932, response, L"{\x00E9}", REWRITE_NOT_WRITABLE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting with some content shows that the output is replaced and not appended to, and
        // that it is emptied when the rewrite fails.
        std::string bytes = "left from before";
        EXPECT_EQ(c.result, RewriteResponseText(c.source, ToWide(PACKAGE_CODE), c.replacement, c.codePage, bytes));
        EXPECT_TRUE(c.expected == bytes) << "got: " << bytes;
    }
    // Read in one code page and written in another, the same texts are lost:
    // the rows above can tell the two apart.
    EXPECT_NE(japanese, ReadInWriteIn(japanese, 932, 1252));
    // Windows-1252 has no Cyrillic letters, so they cannot return as the same bytes.
    EXPECT_NE(russian, ReadInWriteIn(russian, 1251, 1252));
    // Shift-JIS does have Cyrillic letters, but with two bytes each, so the bytes differ although
    // no letter is lost.
    EXPECT_NE(russian, ReadInWriteIn(russian, 1251, 932));
}

TEST(ReplaceAllTest, ScansOnAfterEachReplacement)
{
    // In "aaa" the match at 0 is replaced and the scan goes on at 2, where one "a" remains, which
    // gives "ba". An empty search text changes nothing, and case has to match.
    struct {
        const wchar_t* text;
        const wchar_t* find;
        const wchar_t* replacement;
        const wchar_t* expected;
    } const cases[] = {
        {L"aaaa", L"aa", L"b", L"bb"},
        {L"aaa", L"aa", L"b", L"ba"},
        {L"abc", L"b", L"bb", L"abbc"},   // the inserted text is not scanned again
        {L"abc", L"", L"x", L"abc"},
        {L"", L"a", L"x", L""},
        {L"AbA", L"a", L"x", L"AbA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::wstring(c.expected), ReplaceAll(c.text, c.find, c.replacement)) << ToUtf8(c.text);
    }
}

}  // namespace
