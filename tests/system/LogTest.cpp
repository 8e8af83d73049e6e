// The log file: layout, encoding, the 5 MiB rule and its failure modes.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "system/Log.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

// Writes log lines and then reads back the bytes left on disk, without trusting the writer's own
// view of them. The fixture deletes the log before and after each test, so line counts and exact
// sizes can be expected. The layout tests hand BuildLogLine fixed ids and a fixed time and touch
// no log content. The others go through WriteLog, and PrepareLogFile applies the size limit before
// the next line is written.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = GetLogFilePath();
        ::DeleteFileW(m_path.c_str());
    }
    void TearDown() override { ::DeleteFileW(m_path.c_str()); }
    std::wstring m_path;
};


// Gives -1 when the attributes cannot be read, so a missing log never compares equal to an empty
// one.
LONGLONG FileSizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return -1;
    }
    // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
    // High 1 and low 100 give 4294967396.
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

TEST_F(LogTest, PathIsOldscanLogInTheTemporaryFolder)
{
    EXPECT_EQ(TempFolder() + L"\\Oldscan.log", m_path);
}

TEST_F(LogTest, LineLayout)
{
    EXPECT_EQ(L"[OLDSCAN_EX][812:836]2024-03-05 14:07:09  update status:2  Err:0",
              BuildLogLine(812, 836, L"2024-03-05 14:07:09", L"update status:2", 0));
    // Without a time the two blanks behind it stay.
    EXPECT_EQ(L"[OLDSCAN_EX][812:836]  Read ini failed  Err:2", BuildLogLine(812, 836, L"", L"Read ini failed", 2));
    EXPECT_EQ(L"[OLDSCAN_EX][1:2]t  m  Err:-1", BuildLogLine(1, 2, L"t", L"m", -1));
}

// A line break in quoted text cannot start a line that reads as an entry.
TEST_F(LogTest, ControlCharactersInAMessageStayOnItsLine)
{
    // CR, LF and the character 1 each become one question mark; the tab is kept.
    EXPECT_EQ(L"[OLDSCAN_EX][1:2]t  command line:-S??[OLDSCAN_EX][1:2]t  Run outcome:0 x?\ty  Err:0",
              BuildLogLine(1, 2, L"t", L"command line:-S\r\n[OLDSCAN_EX][1:2]t  Run outcome:0 x\x01\ty", 0));
}

TEST_F(LogTest, FirstLineOfANewFileHasNoByteOrderMarkAndEndsInCrLf)
{
    ::SetLastError(5);
    // The 5 set just before must come out as Err:5, so the error is taken before the writer's own
    // file calls can change it.
    WriteLog(L"update status:%d", 132);
    const std::string bytes = ReadFileBytes(m_path);
    ASSERT_GE(bytes.size(), 4u);
    // The length 4 is given because the literal holds null bytes, at which a plain C string would
    // end.
    EXPECT_EQ(std::string("[\0O\0", 4), bytes.substr(0, 4)) << "UTF-16LE, starting with the tag";
    EXPECT_EQ(std::string("\r\0\n\0", 4), bytes.substr(bytes.size() - 4));

    auto lines = ReadUtf16Lines(m_path);
    ASSERT_EQ(1u, lines.size());
    const std::wstring prefix = L"[OLDSCAN_EX][" + std::to_wstring(::GetCurrentProcessId()) + L":" +
                                std::to_wstring(::GetCurrentThreadId()) + L"]";
    EXPECT_EQ(0u, lines[0].find(prefix)) << ToUtf8(lines[0]);
    // "YYYY-MM-DD HH:MM:SS" right behind the ids.
    const std::wstring time = lines[0].substr(prefix.size(), 19);
    EXPECT_EQ(L'-', time[4]);
    EXPECT_EQ(L' ', time[10]);
    EXPECT_EQ(L':', time[16]);
    EXPECT_EQ(L"  update status:132  Err:5", lines[0].substr(prefix.size() + 19));
}

TEST_F(LogTest, LinesAreAppendedAndTheLastErrorSurvivesTheCall)
{
    ::SetLastError(0);
    WriteLog(L"first");
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    WriteLog(L"second %s", L"line");
    // Asked before the log is read back, because the reading helpers make system calls that may
    // change the last error.
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
    auto messages = ReadLogMessages(m_path);
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(L"first", messages[0]);
    EXPECT_EQ(L"second line", messages[1]);
    EXPECT_NE(std::wstring::npos, ReadUtf16Lines(m_path)[1].find(L"Err:2"));
}

TEST_F(LogTest, PercentSignsInArgumentsAreWrittenUnchanged)
{
    // The argument holds format specifiers itself: formatting the finished text a second time
    // would look for arguments that nobody passed.
    WriteLog(L"READ msi UninstallString:%s", L"MsiExec.exe /X{A} %TEMP% %s %d %n");
    auto messages = ReadLogMessages(m_path);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(L"READ msi UninstallString:MsiExec.exe /X{A} %TEMP% %s %d %n", messages[0]);
}

TEST_F(LogTest, LongMessageIsCutAtTheBufferAndTheLineStaysWhole)
{
    const std::wstring longText(5000, L'z');
    WriteLog(L"%s", longText.c_str());
    WriteLog(L"after");
    auto lines = ReadUtf16Lines(m_path);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(std::wstring(LOG_MESSAGE_CHARS - 1, L'z'), LogMessage(lines[0]));
    EXPECT_NE(std::wstring::npos, lines[0].find(L"  Err:"));
    EXPECT_EQ(L"after", LogMessage(lines[1]));
}

TEST_F(LogTest, FiveMebibyteRule)
{
    WriteLog(L"next run");
    const LONGLONG lineBytes = FileSizeOf(m_path);
    const LONGLONG fourGiB = 0x100000000LL;
    // The limit is 5 * 1024 * 1024 = 5242880 bytes: a log of exactly that size stays, one byte
    // more removes it. Taken as a signed 32-bit number, 0xFFFFFFFF would be -1 and pass for small.
    struct Case {
        LONGLONG size;
        bool kept;
    } cases[] = {{5242881, false}, {5242880, true}, {10, true},
                 // The whole size counts: the low 32 bits of these are 100 and 0xFFFFFFFF.
                 {fourGiB + 100, false}, {fourGiB - 1, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeSparseFile(m_path, c.size)) << c.size;
        ASSERT_EQ(c.size, FileSizeOf(m_path));
        PrepareLogFile();
        EXPECT_EQ(c.kept, FileExists(m_path)) << c.size;
        WriteLog(L"next run");
        // A kept log grows by one line, even past the limit, as WriteLog does not apply it; a
        // removed one starts again with that line alone.
        EXPECT_EQ((c.kept ? c.size : 0) + lineBytes, FileSizeOf(m_path)) << c.size;
    }
}

TEST_F(LogTest, PrepareWithoutALogDoesNothing)
{
    PrepareLogFile();
    EXPECT_FALSE(FileExists(m_path));
}

TEST_F(LogTest, FileHeldWithoutSharingLosesTheLineOnly)
{
    WriteLog(L"before");
    // Share mode 0 makes other opens for reading or writing fail while this handle lives. The open
    // itself succeeds only if WriteLog left no handle of its own behind.
    HANDLE holder = ::CreateFileW(m_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    WriteLog(L"lost");
    ::CloseHandle(holder);
    WriteLog(L"after");
    auto messages = ReadLogMessages(m_path);
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(L"before", messages[0]);
    EXPECT_EQ(L"after", messages[1]);
}
