// Finding the program of a command line: only full paths and the system
// folders, never the current directory or the starting program's folder.
// Look-alikes are planted in each of those places of the test's prefix.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "TestSupport.h"
#include "system/ProgramPath.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

// Runs command lines through ResolveProgramCommand, and names through FindProgramFile, to check
// which file is picked and when none is. The fixture plants files in the system folder, the
// Windows folder and a scratch folder that it makes the current directory, so a lookup that strays
// finds a real file there and fails the test. The tables pair a command line with the expected
// lookup and result, which ExpectResolved compares in lower case, because the resolved line keeps
// the spelling of the command while Windows file names ignore case.
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(towlower(c));
    }
    return text;
}

// The path comes back without a trailing backslash, so callers put one before the file name.
std::wstring SystemFolder()
{
    wchar_t buffer[MAX_PATH] = {};
    ::GetSystemDirectoryW(buffer, MAX_PATH);
    return buffer;
}

// GetSystemWindowsDirectoryW gives the shared Windows folder even in a terminal server session,
// where GetWindowsDirectoryW may give a private folder of the user.
std::wstring WindowsFolder()
{
    wchar_t buffer[MAX_PATH] = {};
    ::GetSystemWindowsDirectoryW(buffer, MAX_PATH);
    return buffer;
}

class ProgramPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = MakeScratchFolder(L"program path");
        // The blank in this name is what lets an unquoted full path be cut in two places.
        m_tools = m_folder + L"\\Sub Dir";
        ::CreateDirectoryW(m_tools.c_str(), nullptr);
        // The folder must exist before this call. A failure ends SetUp and skips the test body,
        // since the cases about the current directory would prove nothing from elsewhere.
        ASSERT_TRUE(::SetCurrentDirectoryW(m_folder.c_str()));
        // The same name goes into both folders, so the resolved path shows which of them is
        // searched first.
        Plant(SystemFolder() + L"\\oldscan-both.exe");
        Plant(WindowsFolder() + L"\\oldscan-both.exe");
        Plant(WindowsFolder() + L"\\oldscan-win.exe");
        Plant(m_folder + L"\\oldscan-cwd.exe");
        // Shares its name with the real msiexec.exe of the system folder: a search that began in
        // the current directory would resolve to this file and fail the bare msiexec cases.
        Plant(m_folder + L"\\msiexec.exe");
        Plant(m_tools + L"\\tool.exe");
    }
    // The current directory moves away first, because Windows does not remove a folder that is the
    // current directory of a process.
    void TearDown() override
    {
        ::SetCurrentDirectoryW(TempFolder().c_str());
        // Files planted in the system and Windows folders lie outside m_folder, so RemoveTree
        // would leave them behind; they are deleted one by one.
        for (const auto& file : m_planted) {
            ::DeleteFileW(file.c_str());
        }
        RemoveTree(m_folder);
    }
    // A path is recorded after its write succeeded, so TearDown deletes just what the test wrote.
    // The ASSERT leaves this method, not its caller.
    void Plant(const std::wstring& path)
    {
        ASSERT_TRUE(WriteFileBytes(path, "MZ look-alike")) << ToUtf8(path);
        m_planted.push_back(path);
    }

    std::wstring m_folder;
    std::wstring m_tools;
    std::vector<std::wstring> m_planted;
};

// The lookup, the command line to start and whether a full path was found.
void ExpectResolved(const SProgramCommand& program, ProgramLookup lookup, const std::wstring& resolved)
{
    EXPECT_EQ(lookup, program.lookup);
    EXPECT_EQ(ToUtf8(Lower(resolved)), ToUtf8(Lower(program.commandLine)));
    // Ties the two fields together: a full path is present exactly when the lookup is
    // PROGRAM_FOUND, so an ambiguous or failed lookup must leave it empty.
    EXPECT_EQ(lookup == PROGRAM_FOUND, !program.fullPath.empty());
}

}  // namespace

TEST_F(ProgramPathTest, FindsTheProgramOnlyByFullPathOrInTheSystemFolders)
{
    const std::wstring sys = SystemFolder();
    const std::wstring win = WindowsFolder();
    // The system folder with forward slashes, to check that such a path counts as full and that
    // its slashes are kept in the result.
    std::wstring forward = sys;
    for (wchar_t& c : forward) {
        c = c == L'\\' ? L'/' : c;
    }
    // The program comes out quoted and with its extension, while the rest is kept as written:
    // "msiexec"/x becomes "<system folder>\msiexec.exe"/x, with no blank added. A lookup that
    // fails leaves an empty command line.
    const struct {
        const char* name;
        std::wstring commandLine;
        ProgramLookup lookup;
        std::wstring resolved;  // the command line that runs
    } cases[] = {
        {"bare, as Windows Installer registers it", L"MsiExec.exe /X{A1}", PROGRAM_FOUND,
         L"\"" + sys + L"\\MsiExec.exe\" /X{A1}"},
        {"bare, without extension", L"msiexec /x", PROGRAM_FOUND, L"\"" + sys + L"\\msiexec.exe\" /x"},
        {"bare, in capitals, no arguments", L"MSIEXEC.EXE", PROGRAM_FOUND, L"\"" + sys + L"\\MSIEXEC.EXE\""},
        {"bare, quoted", L"\"msiexec.exe\" /x", PROGRAM_FOUND, L"\"" + sys + L"\\msiexec.exe\" /x"},
        {"bare, quoted, argument without blank", L"\"msiexec\"/x", PROGRAM_FOUND, L"\"" + sys + L"\\msiexec.exe\"/x"},
        {"system folder before Windows folder", L"oldscan-both /a", PROGRAM_FOUND,
         L"\"" + sys + L"\\oldscan-both.exe\" /a"},
        {"Windows folder", L"OLDSCAN-WIN.exe /b", PROGRAM_FOUND, L"\"" + win + L"\\OLDSCAN-WIN.exe\" /b"},
        {"only in the current directory", L"oldscan-cwd.exe /c", PROGRAM_NOT_IN_SYSTEM_FOLDERS, L""},
        {"relative folder", L".\\oldscan-cwd.exe /c", PROGRAM_NOT_FULL_PATH, L""},
        {"relative folder, quoted", L"\"Sub Dir\\tool.exe\" /c", PROGRAM_NOT_FULL_PATH, L""},
        {"current drive", L"C:oldscan-cwd.exe", PROGRAM_NOT_FULL_PATH, L""},
        {"root of the current drive", L"\\windows\\notepad.exe", PROGRAM_NOT_FULL_PATH, L""},
        {"full path, quoted", L"\"" + m_tools + L"\\tool.exe\" -q", PROGRAM_FOUND,
         L"\"" + m_tools + L"\\tool.exe\" -q"},
        {"full path with blanks, unquoted", m_tools + L"\\tool.exe -q \"x y\"", PROGRAM_FOUND,
         L"\"" + m_tools + L"\\tool.exe\" -q \"x y\""},
        {"full path without extension", m_tools + L"\\TOOL -q", PROGRAM_FOUND, L"\"" + m_tools + L"\\TOOL.exe\" -q"},
        {"full path with forward slashes", forward + L"/msiexec.exe /x", PROGRAM_FOUND,
         L"\"" + forward + L"/msiexec.exe\" /x"},
        {"full path of no file", m_tools + L"\\gone.exe -q", PROGRAM_NOT_FOUND, L""},
        {"full path of a folder", L"\"" + m_tools + L"\"", PROGRAM_NOT_FOUND, L""},
        {"quote never closed", L"\"" + m_tools + L"\\tool.exe -q", PROGRAM_NOT_NAMED, L""},
        {"empty quotes", L"\"\" /x", PROGRAM_NOT_NAMED, L""},
        {"empty", L"", PROGRAM_NOT_NAMED, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SProgramCommand program = ResolveProgramCommand(c.commandLine);
        ExpectResolved(program, c.lookup, c.resolved);
    }
}

TEST_F(ProgramPathTest, AnUnquotedCommandWhoseWordsNameTwoProgramsRunsNeither)
{
    // "<folder>\Sub.exe" is a look-alike in the folder above the program's
    // own "<folder>\Sub Dir\tool.exe" (CreateProcessW would start it), and
    // "tool.exe -y" one beside it, named with the command's own arguments.
    Plant(m_folder + L"\\Sub.exe");
    Plant(m_tools + L"\\tool.exe -y");
    const std::wstring above = m_folder + L"\\Sub.exe";
    const std::wstring tool = m_tools + L"\\tool.exe";
    const struct {
        const char* name;
        std::wstring commandLine;
        ProgramLookup lookup;
        std::wstring resolved;
        // The programs the words can name, shortest first. For <folder>\Sub Dir\tool.exe /x, the
        // cut after "Sub" names Sub.exe once the extension is added, and the cut before "/x" names
        // tool.exe: two files, so nothing runs.
        std::vector<std::wstring> named;
    } cases[] = {
        {"look-alike above the program", tool + L" /x", PROGRAM_AMBIGUOUS, L"", {above, tool}},
        {"look-alike above, no extension given", m_tools + L"\\tool /x", PROGRAM_AMBIGUOUS, L"", {above, tool}},
        {"look-alike above and beside", tool + L" -y", PROGRAM_AMBIGUOUS, L"", {above, tool, tool + L" -y"}},
        {"quoted: exactly the name given", L"\"" + tool + L"\" -y", PROGRAM_FOUND, L"\"" + tool + L"\" -y", {tool}},
        {"one program named", m_folder + L"\\oldscan-cwd.exe /x", PROGRAM_FOUND,
         L"\"" + m_folder + L"\\oldscan-cwd.exe\" /x", {m_folder + L"\\oldscan-cwd.exe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SProgramCommand program = ResolveProgramCommand(c.commandLine);
        ExpectResolved(program, c.lookup, c.resolved);
        // The sizes must agree before the loop below indexes programsNamed with the positions of
        // c.named.
        ASSERT_EQ(c.named.size(), program.programsNamed.size());
        for (size_t i = 0; i < c.named.size(); ++i) {
            EXPECT_EQ(ToUtf8(Lower(c.named[i])), ToUtf8(Lower(program.programsNamed[i])));
        }
        EXPECT_EQ(static_cast<int>(c.named.size()), program.programsFound);
    }
}

TEST_F(ProgramPathTest, NamesTheProgramThatWasNotFound)
{
    // For a bare name the arguments are split off even though no file was found.
    EXPECT_EQ(L"oldscan-cwd.exe", ResolveProgramCommand(L"oldscan-cwd.exe /c").program);
    EXPECT_EQ(m_tools + L"\\gone.exe", ResolveProgramCommand(L"\"" + m_tools + L"\\gone.exe\" /c").program);
    // Unquoted, a full path may go on past its first blank.
    EXPECT_EQ(m_tools + L"\\gone.exe /c", ResolveProgramCommand(m_tools + L"\\gone.exe /c").program);
}

TEST_F(ProgramPathTest, FindProgramFileTakesTheWholeName)
{
    // The name comes without an extension, so .exe has to be added.
    EXPECT_EQ(Lower(SystemFolder() + L"\\cmd.exe"), Lower(FindProgramFile(L"cmd")));
    EXPECT_EQ(Lower(m_tools + L"\\tool.exe"), Lower(FindProgramFile(m_tools + L"\\tool.exe")));
    EXPECT_EQ(L"", FindProgramFile(L"oldscan-cwd.exe"));
    // This file does exist below the current directory, so the empty answer shows that relative
    // folders are refused, not that the file is absent.
    EXPECT_EQ(L"", FindProgramFile(L"Sub Dir\\tool.exe"));
}
