// The uninstall runner told that the console user's token is refused, as for
// an administrator on Windows: every product goes through its own uninstaller.
// Real fixture uninstallers, real uninstall entries, a real package folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "Scenario.h"
#include "ScriptedWaits.h"
#include "TestCodes.h"
#include "TestSupport.h"
#include "UninstallFixture.h"
#include "product/InstalledProduct.h"
#include "system/FileSystem.h"
#include "system/Log.h"
#include "uninstall/UninstallRunner.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

// The code that the package's response file carries. The products in these tests have other codes,
// so a silent InstallShield removal has to swap it before their uninstaller can use the file.
const wchar_t* const PACKAGE_CODE = ISS_PACKAGE_CODE;

class UninstallRunnerTest : public CUninstallPackageTest {
protected:
    // Reads the log anew on each call. Tests that compare positions keep one copy, so that the
    // indexes all refer to the same list.
    std::vector<std::wstring> Log() const { return ReadLogMessages(OldscanLogPath()); }

    // An edition whose uninstaller ends at once and leaves a child that
    // removes the entry `childSeconds` later; the uninstaller's trace path.
    std::wstring PrepareEditionWithChild(CInstalledProduct& record, const std::wstring& code, int childSeconds)
    {
        Prepare(record, code);
        const std::wstring trace = TracePath(code);
        // A fatal assertion cannot be used in a function that returns a value, so failures are
        // only recorded here. Callers check HasFailure() before they start the removal.
        EXPECT_FALSE(RegisterInstallShieldEntry(code, trace, L"/child=" + std::to_wstring(childSeconds)).empty());
        EXPECT_TRUE(WriteFileBytes(InPackage(L"uninst.iss"), ResponseFileFor(ToUtf8(PACKAGE_CODE))));
        return trace;
    }
};

// Follows one silent removal from end to end: the package's file is set aside as uninst.bak, a
// copy with the product's code takes its place, the uninstaller reads that copy, and the original
// comes back afterwards. The trace proves what the uninstaller saw, the folder what was left, and
// the log the order of the steps.
TEST_F(UninstallRunnerTest, SilentInstallShieldRemovalUsesRewrittenResponseFileAndRestoresIt)
{
    const std::wstring code = L"{5A4E2C19-8B7D-4F36-A1C0-E29D6B38F7A4}";
    CInstalledProduct record;
    Prepare(record, code);
    const std::wstring trace = TracePath(code);
    const std::wstring registered = RegisterInstallShieldEntry(code, trace);
    ASSERT_FALSE(registered.empty());
    const std::string packageResponse = ResponseFileFor(ToUtf8(PACKAGE_CODE));
    ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.iss"), packageResponse));

    EXPECT_EQ(1, RunUninstall(&record, PACKAGE_CODE, 1, CONSOLE_TOKEN_REFUSED));

    const CUninstallerTrace seen(trace);
    ASSERT_TRUE(seen.Exists()) << "the registered uninstaller did not run";
    // The runner adds to the registered string and does not rebuild it. There is no space between
    // -f1 and the quoted path, and the path is absolute although the runner was given no folder.
    const std::wstring expectedCommand = registered + L" -s -f1\"" + m_package + L"\\uninst.iss\"";
    EXPECT_EQ(ToUtf8(expectedCommand), seen.Get("cmdline"));
    EXPECT_EQ(ToUtf8(m_package), seen.Get("cwd"));
    EXPECT_EQ("1", seen.Get("response-match"));
    // The comparison covers the whole file, so all four places of the code must have been swapped
    // and no other byte touched.
    EXPECT_EQ(ResponseFileFor(ToUtf8(code)), seen.Response()) << "the uninstaller must read the product's copy";
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(code)));
    EXPECT_EQ(packageResponse, ReadFileBytes(InPackage(L"uninst.iss"))) << "the package's file must be back";
    EXPECT_FALSE(FileExists(InPackage(L"uninst.bak")));

    const auto log = Log();
    // Each search starts where the previous one ended, which makes the positions prove an order.
    // If one message is absent its index is -1 and the next search starts at the top, so the later
    // checks still report on their own.
    const int start = FindLogMessage(log, L"RunUninstall start");
    const int success = FindLogMessage(log, L"TransProductID Success", start);
    const int commandLine = FindLogMessage(log, expectedCommand, success);
    const int check = FindLogMessage(log, L"Check uninstall path:" + InstallShieldEntryKey(code) + L" exist:0",
                                     commandLine);
    EXPECT_GE(start, 0);
    EXPECT_GT(success, start);
    EXPECT_EQ(success + 1, commandLine) << "the bare command line follows the rewrite";
    EXPECT_GT(check, commandLine);
    EXPECT_GT(FindLogMessage(log, L"RunUnInstall success", check), check);
    EXPECT_GT(FindLogMessage(log, L"RunUninstall finish", check), check);
    EXPECT_LT(FindLogMessage(log, L"Force uninstall ZQ9"), 0);
    EXPECT_LT(FindLogMessage(log, L"Uninstall command line:" + expectedCommand), 0)
        << "the silent InstallShield command line is logged bare only";
    // The search includes its start index, so it has to begin one past the first hit to find a
    // second one.
    EXPECT_LT(FindLogMessage(log, expectedCommand, commandLine + 1), 0) << "the command is logged once";
}

// The silent removal needs uninst.iss to be there and uninst.bak to be free. Each case breaks at
// least one of these conditions; the run must then stop before any uninstaller starts, and leave
// the entry and both files as they were.
TEST_F(UninstallRunnerTest, ResponseFileThatCannotBeSetAsideRunsNothing)
{
    struct {
        const char* name;
        bool responseFile;
        bool backup;
    } const cases[] = {
        {"uninst.bak already present", true, true},
        {"uninst.iss missing", false, false},
        {"both missing but backup", false, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The index supplies the last digit, so the three cases use codes ending in B0, B1 and B2.
        // An entry survives its case here, and a code of its own keeps it out of the next one. One
        // digit is enough for ten cases.
        const std::wstring code = L"{5A4E2C19-8B7D-4F36-A1C0-E29D6B38F7B" + std::to_wstring(index++) + L"}";
        CInstalledProduct record;
        const std::wstring trace = PrepareInstallShieldRecord(record, code);
        ASSERT_FALSE(trace.empty());
        ::DeleteFileW(InPackage(L"uninst.iss").c_str());
        ::DeleteFileW(InPackage(L"uninst.bak").c_str());
        const std::string packageResponse = ResponseFileFor(ToUtf8(PACKAGE_CODE));
        // Deliberately unlike any response file, so the later comparison would notice if the
        // package's file had been moved over it.
        const std::string earlierBackup = "an earlier run's backup";
        if (c.responseFile) {
            ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.iss"), packageResponse));
        }
        if (c.backup) {
            ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.bak"), earlierBackup));
        }
        ::DeleteFileW(OldscanLogPath().c_str());

        EXPECT_EQ(0, RunUninstall(&record, PACKAGE_CODE, 1, CONSOLE_TOKEN_REFUSED));

        EXPECT_FALSE(CUninstallerTrace(trace).Exists()) << "no uninstaller may run";
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(code)));
        EXPECT_EQ(c.responseFile, FileExists(InPackage(L"uninst.iss")));
        if (c.responseFile) {
            EXPECT_EQ(packageResponse, ReadFileBytes(InPackage(L"uninst.iss")));
        }
        EXPECT_EQ(c.backup, FileExists(InPackage(L"uninst.bak")));
        if (c.backup) {
            EXPECT_EQ(earlierBackup, ReadFileBytes(InPackage(L"uninst.bak"))) << "a backup is never replaced";
        }
        const auto log = Log();
        EXPECT_GE(FindLogMessage(log, L"RenameSetupfile failed"), 0);
        EXPECT_GE(FindLogMessage(log, L"RunUnInstall fail"), 0);
        // The entry is checked and logged even though nothing was started, and it is still there.
        EXPECT_GE(FindLogMessage(log, L"Check uninstall path:" + InstallShieldEntryKey(code) + L" exist:1"), 0);
        EXPECT_LT(FindLogMessage(log, L"TransProductID Success"), 0);
        EXPECT_LT(FindLogMessage(log, L"Uninstall command line:"), 0) << "no empty command line";
    }
}

// Covers a failure after the file has been set aside: the rename works, the read for the rewrite
// does not. The run has to undo the rename, because a left-over uninst.bak would block the next
// silent removal.
TEST_F(UninstallRunnerTest, ResponseFileThatCannotBeRewrittenIsPutBack)
{
    const std::wstring code = L"{5A4E2C19-8B7D-4F36-A1C0-E29D6B38F7C1}";
    CInstalledProduct record;
    const std::wstring trace = PrepareInstallShieldRecord(record, code);
    ASSERT_FALSE(trace.empty());
    const std::string packageResponse = ResponseFileFor(ToUtf8(PACKAGE_CODE));
    ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.iss"), packageResponse));
    // Held without read sharing: it can be moved aside, but not read for the rewrite.
    HANDLE holder = ::CreateFileW(InPackage(L"uninst.iss").c_str(), GENERIC_WRITE, FILE_SHARE_DELETE | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    // The handle follows the file through the rename, so it is uninst.bak that cannot be opened
    // for reading. Sharing for delete lets the runner move the file away and back while the handle
    // is open.
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    ::DeleteFileW(OldscanLogPath().c_str());

    EXPECT_EQ(0, RunUninstall(&record, PACKAGE_CODE, 1, CONSOLE_TOKEN_REFUSED));
    ::CloseHandle(holder);

    // The handle had to be closed first: while it is open, the check of the file's bytes below
    // could not read it either.
    const auto log = Log();
    EXPECT_GE(FindLogMessage(log, L"TransProductID Open file error!"), 0);
    EXPECT_GE(FindLogMessage(log, L"TransProductID failed"), 0);
    EXPECT_LT(FindLogMessage(log, L"Uninstall command line:"), 0) << "no empty command line";
    EXPECT_FALSE(CUninstallerTrace(trace).Exists()) << "no uninstaller may run";
    EXPECT_EQ(packageResponse, ReadFileBytes(InPackage(L"uninst.iss"))) << "the package's own file is back";
    EXPECT_FALSE(FileExists(InPackage(L"uninst.bak"))) << "or the next run could not set it aside";
}

namespace {

bool EndsWith(const std::wstring& path, const std::wstring& name)
{
    return path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0;
}

// The real files, but the read of one file stops halfway and the write of
// another ends after half its bytes, as a failing disk or network share does.
class CFailingFiles final : public IFileSystem {
public:
    CFailingFiles(const std::wstring& shortRead, const std::wstring& failedWrite)
        : m_shortRead(shortRead), m_failedWrite(failedWrite)
    {
        // The object puts itself in place of the real files for as long as it lives, so its scope
        // decides which calls can fail. Keep it around the call under test and no wider.
        InstallFileSystem(this);
    }
    ~CFailingFiles() override { InstallFileSystem(nullptr); }

    // Apart from Read and Write, every operation goes straight to the real files. Setting the file
    // aside and putting it back therefore really happen, and the failure stays confined to the
    // rewrite.
    DWORD Attributes(const std::wstring& path) override { return RealFileSystem().Attributes(path); }
    FileResult Read(const std::wstring& path, std::string& bytes, LONGLONG maxBytes) override
    {
        const FileResult result = RealFileSystem().Read(path, bytes, maxBytes);
        // The test for an empty name is needed because every path ends with an empty string;
        // without it, a case that wants no short read would cut all of them. A read that failed by
        // itself keeps its own result.
        if (result != FILE_OP_DONE || m_shortRead.empty() || !EndsWith(path, m_shortRead)) {
            return result;
        }
        // The caller gets the first half of the bytes together with the failure. That half looks
        // like the start of a response file, so only the result tells that the rest is missing.
        bytes.resize(bytes.size() / 2);
        return FILE_OP_INCOMPLETE;
    }
    FileResult Write(const std::wstring& path, const std::string& bytes) override
    {
        if (m_failedWrite.empty() || !EndsWith(path, m_failedWrite)) {
            return RealFileSystem().Write(path, bytes);
        }
        // Half of the bytes really reach the disk, so the runner has a damaged file to clear away.
        // If even that write fails, its own error is passed on instead of the simulated one.
        const FileResult half = RealFileSystem().Write(path, bytes.substr(0, bytes.size() / 2));
        return half == FILE_OP_DONE ? FILE_OP_INCOMPLETE : half;
    }
    BOOL Move(const std::wstring& from, const std::wstring& to) override { return RealFileSystem().Move(from, to); }
    BOOL Delete(const std::wstring& path) override { return RealFileSystem().Delete(path); }
    BOOL DeletePlain(const std::wstring& path) override { return RealFileSystem().DeletePlain(path); }
    int ShellOperation(SHFILEOPSTRUCTW& operation) override { return RealFileSystem().ShellOperation(operation); }
    void ChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2) override
    {
        RealFileSystem().ChangeNotify(eventId, flags, item1, item2);
    }

private:
    std::wstring m_shortRead;
    std::wstring m_failedWrite;
};

}  // namespace

TEST_F(UninstallRunnerTest, AShortReadOrAFailedWriteOfTheRewriteRunsNothingAndPutsTheFileBack)
{
    // The names follow the state after the rename. By then the package's text is in uninst.bak, so
    // that is the file read short, and uninst.iss is the new copy, so that is the file written in
    // part. An empty name switches that failure off.
    const struct {
        const char* name;
        const wchar_t* shortRead;
        const wchar_t* failedWrite;
        const wchar_t* logged;
    } cases[] = {
        {"the package's file read short", L"\\uninst.bak", L"", L"TransProductID Read file error!"},
        {"the product's copy written in part", L"", L"\\uninst.iss", L"TransProductID Write file error!"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring code = L"{5A4E2C19-8B7D-4F36-A1C0-E29D6B38F7D" + std::to_wstring(index++) + L"}";
        CInstalledProduct record;
        const std::wstring trace = PrepareInstallShieldRecord(record, code);
        ASSERT_FALSE(trace.empty());
        const std::string packageResponse = ResponseFileFor(ToUtf8(PACKAGE_CODE));
        ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.iss"), packageResponse));
        ::DeleteFileW(OldscanLogPath().c_str());
        {
            // The object needs a name: a temporary would be destroyed at the end of this
            // statement, and the removal would run on the real files.
            const CFailingFiles files(c.shortRead, c.failedWrite);
            EXPECT_EQ(0, RunUninstall(&record, PACKAGE_CODE, 1, CONSOLE_TOKEN_REFUSED));
        }

        const auto log = Log();
        const int failure = FindLogMessage(log, c.logged);
        EXPECT_GE(failure, 0);
        // The general failure message must come directly after the specific one, with nothing
        // logged between them.
        EXPECT_EQ(failure + 1, FindLogMessage(log, L"TransProductID failed", failure));
        EXPECT_LT(FindLogMessage(log, L"TransProductID Write file success!"), 0);
        EXPECT_LT(FindLogMessage(log, L"Uninstall command line:"), 0) << "no uninstaller may be started";
        EXPECT_FALSE(CUninstallerTrace(trace).Exists()) << "no uninstaller may run";
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(code)));
        // In the second case half a copy was already standing under this name, so putting the
        // original back also has to get rid of that half.
        EXPECT_EQ(packageResponse, ReadFileBytes(InPackage(L"uninst.iss"))) << "the package's own file is back";
        EXPECT_FALSE(FileExists(InPackage(L"uninst.bak"))) << "or the next run could not set it aside";
    }
}

TEST_F(UninstallRunnerTest, InteractiveInstallShieldRemovalRunsTheRegisteredCommandUnchanged)
{
    const std::wstring code = L"{6B5F3D2A-9C8E-4A47-B2D1-F3A0C7E4D815}";
    CInstalledProduct record;
    Prepare(record, code);
    const std::wstring trace = TracePath(code);
    const std::wstring registered = RegisterInstallShieldEntry(code, trace);
    const std::string packageResponse = ResponseFileFor(ToUtf8(PACKAGE_CODE));
    ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.iss"), packageResponse));

    // The third argument is the silent flag. With 0 the response file plays no part: nothing is
    // added to the command, and the package's file is neither moved nor rewritten.
    EXPECT_EQ(1, RunUninstall(&record, PACKAGE_CODE, 0, CONSOLE_TOKEN_REFUSED));

    const CUninstallerTrace seen(trace);
    EXPECT_EQ(ToUtf8(registered), seen.Get("cmdline"));
    EXPECT_EQ("0", seen.Get("silent"));
    EXPECT_EQ(packageResponse, ReadFileBytes(InPackage(L"uninst.iss")));
    EXPECT_FALSE(FileExists(InPackage(L"uninst.bak")));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(code)));
}

TEST_F(UninstallRunnerTest, WaitsForTheChildTheUninstallerLeftRunning)
{
    // The uninstaller ends at once; its child removes the entry seconds later,
    // so only a run that waited for the child finds the entry gone.
    const std::wstring code = L"{7C6A4E3B-AD9F-4B58-83E2-04B1D8F5E926}";
    CInstalledProduct record;
    const std::wstring trace = PrepareEditionWithChild(record, code, 3);
    // PrepareEditionWithChild can only record its failures, so the test stops here instead of
    // running a removal that was not set up.
    ASSERT_FALSE(HasFailure());

    EXPECT_EQ(1, RunUninstall(&record, PACKAGE_CODE, 1, CONSOLE_TOKEN_REFUSED));

    const CUninstallerTrace seen(trace);
    EXPECT_NE("0", seen.Get("child-started"));
    // The process the uninstaller says it started is the one that wrote the worker lines, so the
    // next check speaks of the right process.
    EXPECT_EQ(seen.Get("child-started"), seen.Get("worker-pid"));
    EXPECT_EQ("1", seen.Get("worker-finished")) << "RunUninstall returned before the child ended";
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(code)));
    EXPECT_EQ(ResponseFileFor(ToUtf8(PACKAGE_CODE)), ReadFileBytes(InPackage(L"uninst.iss")));
}

// The seconds since 1601 of a log line's time ("YYYY-MM-DD HH:MM:SS"); -1
// when the line has none.
static long long LoggedSecond(const std::wstring& line)
{
    // The time follows the second bracketed tag. In "[a][b]2020-01-01 10:00:00" the pair "][" is
    // at 2, the search for the closing bracket starts at 4 and finds it at 5, and the time starts
    // at 6. Without such a pair, npos + 2 wraps to 1 and the first closing bracket from there is
    // used.
    const size_t tagEnd = line.find(L']', line.find(L"][") + 2);
    SYSTEMTIME time = {};
    if (tagEnd == std::wstring::npos ||
        swscanf(line.c_str() + tagEnd + 1, L"%hu-%hu-%hu %hu:%hu:%hu", &time.wYear, &time.wMonth, &time.wDay,
                &time.wHour, &time.wMinute, &time.wSecond) != 6) {
        return -1;
    }
    FILETIME file = {};
    // Six numbers are not yet a date: a month of 13, for example, is refused here and gives -1
    // too.
    if (!::SystemTimeToFileTime(&time, &file)) {
        return -1;
    }
    // A FILETIME counts steps of 100 nanoseconds, ten million to the second. The tests use only
    // the difference of two such values, so the time zone of the log does not matter.
    return static_cast<long long>((static_cast<unsigned long long>(file.dwHighDateTime) << 32 | file.dwLowDateTime) /
                                  10000000ull);
}

TEST_F(UninstallRunnerTest, WaitsForTheChildInPassesOfOneSecond)
{
    // The child outlives the uninstaller by eight seconds. The log says when
    // the wait for it began and ended and how many passes it took: passes of
    // one second fit into that span, none of half a second do, and passes of
    // two seconds would be far fewer. The whole seconds of the log cannot
    // tell a second from a second and a half: the pause of each pass is also
    // taken where the wait asks for it.
    const std::wstring code = L"{7C6A4E3B-AD9F-4B58-83E2-04B1D8F5E927}";
    CInstalledProduct record;
    const std::wstring trace = PrepareEditionWithChild(record, code, 8);
    ASSERT_FALSE(HasFailure());

    std::vector<DWORD> pauses;
    {
        const CScriptedWaits waits(L"", true);
        EXPECT_EQ(1, RunUninstall(&record, PACKAGE_CODE, 1, CONSOLE_TOKEN_REFUSED));
        // Copied out while the object still exists; the list is compared only after its scope has
        // ended.
        pauses = waits.Pauses();
    }

    const CUninstallerTrace seen(trace);
    ASSERT_EQ("1", seen.Get("worker-finished"));
    // The -1 marks a line that was not found. The assertions after the loop stop the test on it
    // before a span is computed.
    long long waitBegan = -1;
    long long waitEnded = -1;
    int passes = -1;
    const std::wstring ended = L"Child processes ended, passes:";
    for (const std::wstring& line : ReadUtf16Lines(OldscanLogPath())) {
        const std::wstring message = LogMessage(line);
        // The process id comes from the child's own trace, so a wait for some other process would
        // not be taken for this one.
        if (message == L"Wait for child process:" + seen.GetWide("worker-pid")) {
            waitBegan = LoggedSecond(line);
        } else if (message.compare(0, ended.size(), ended) == 0) {
            waitEnded = LoggedSecond(line);
            // The number is read from the text right behind the prefix.
            passes = _wtoi(message.c_str() + ended.size());
        }
    }
    ASSERT_GE(waitBegan, 0) << "the wait for the child is logged";
    ASSERT_GE(waitEnded, waitBegan);
    const long long span = waitEnded - waitBegan;
    // The child runs for eight seconds. Two are allowed for the time until the wait begins and for
    // the cut to whole seconds.
    EXPECT_GE(span, 6) << "the child was waited for while it ran";
    // Each pass sleeps a second after it found the child: the passes take at
    // least as many seconds as there are passes, and the whole seconds logged
    // cut at most one off.
    EXPECT_LE(passes, span);
    // With a span of 8 this asks for 3 * passes >= 14, so at least 5 passes, while the check above
    // allows at most 8. Passes of two seconds would give 4 and fail here; passes of half a second
    // would give about 16 and fail there.
    EXPECT_GE(3 * passes, 2 * (span - 1)) << "passes of " << span << " s took " << passes;
    // A count of -1 is turned into 0 first, since cast to size_t it would ask for an enormous
    // vector.
    EXPECT_EQ(std::vector<DWORD>(static_cast<size_t>(passes > 0 ? passes : 0), 1000), pauses)
        << "one pause of 1000 ms after each pass that found the child";
}

// A removal counts as done when the entry is gone, not when the uninstaller has ended. Each case
// ends the uninstaller in its own way but leaves the entry, and each must give 0 with the
// package's file back in place.
TEST_F(UninstallRunnerTest, UninstallerThatLeavesItsEntryFails)
{
    ASSERT_TRUE(DisableCrashDialog());
    struct {
        const char* name;
        const wchar_t* code;
        const wchar_t* switches;
        const char* traceName;  // what the fixture did instead of removing its entry
        const char* traceValue;
    } const cases[] = {
        {"entry left behind", L"{8D7B5F4C-BE0A-4C69-94F3-15C2E9A6F037}", L"/keep", "entry-removed", "0"},
        {"crashed", L"{8D7B5F4C-BE0A-4C69-94F3-15C2E9A6F038}", L"/crash", "crashing", "1"},
        {"killed half-way", L"{8D7B5F4C-BE0A-4C69-94F3-15C2E9A6F039}", L"/kill", "killed", "1"},
        {"child leaves the entry", L"{8D7B5F4C-BE0A-4C69-94F3-15C2E9A6F03A}", L"/child=1 /keep", "worker-finished",
         "1"},
        // Readable by everyone and writable by nobody: still there.
        {"entry left read-only", L"{8D7B5F4C-BE0A-4C69-94F3-15C2E9A6F03B}", L"/lock", "entry-locked", "1"},
    };
    const std::string packageResponse = ResponseFileFor(ToUtf8(PACKAGE_CODE));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CInstalledProduct record;
        Prepare(record, c.code);
        const std::wstring trace = TracePath(c.code);
        ASSERT_FALSE(RegisterInstallShieldEntry(c.code, trace, c.switches).empty());
        ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.iss"), packageResponse));
        ::DeleteFileW(OldscanLogPath().c_str());

        EXPECT_EQ(0, RunUninstall(&record, PACKAGE_CODE, 1, CONSOLE_TOKEN_REFUSED));

        const CUninstallerTrace seen(trace);
        EXPECT_EQ("1", seen.Get("response-match")) << "the uninstaller ran with the product's copy";
        EXPECT_EQ(c.traceValue, seen.Get(c.traceName));
        // Both forms are accepted: no such line at all, or a line with the value 0. What must not
        // appear is a claim that the entry was removed.
        EXPECT_FALSE(seen.Has("entry-removed") && seen.Get("entry-removed") != "0");
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(c.code)));
        EXPECT_TRUE(LogHasMessage(OldscanLogPath(),
                                  L"Check uninstall path:" + InstallShieldEntryKey(c.code) + L" exist:1"));
        EXPECT_FALSE(LogHasMessage(OldscanLogPath(), L"RunUnInstall success"));
        EXPECT_EQ(packageResponse, ReadFileBytes(InPackage(L"uninst.iss"))) << "restored even after a failure";
        EXPECT_FALSE(FileExists(InPackage(L"uninst.bak")));
    }
}

// A product without an uninstall entry gives 1, the same result as a successful removal, and the
// response file is not even set aside.
TEST_F(UninstallRunnerTest, RecordWithoutUninstallEntryIsAlreadyGone)
{
    CInstalledProduct record;
    Prepare(record, L"{9E8C6A5D-CF1B-4D7A-A504-26D3FAB7A148}");
    ASSERT_TRUE(WriteFileBytes(InPackage(L"uninst.iss"), ResponseFileFor(ToUtf8(PACKAGE_CODE))));

    EXPECT_EQ(1, RunUninstall(&record, PACKAGE_CODE, 1, CONSOLE_TOKEN_REFUSED));

    const auto log = Log();
    EXPECT_GE(FindLogMessage(log, L"RunUninstall start"), 0);
    // The two messages differ in one capital letter: "RunUninstall start" opens the whole removal,
    // "RunUnInstall start" the launch of an uninstaller. The search is case-sensitive, so the
    // spelling here matters.
    EXPECT_LT(FindLogMessage(log, L"RunUnInstall start"), 0) << "nothing may be started";
    EXPECT_LT(FindLogMessage(log, L"RunUninstall finish"), 0);
    EXPECT_FALSE(FileExists(InPackage(L"uninst.bak")));
}

static void ReplacePlaceholder(std::wstring& text, const std::wstring& placeholder, const std::wstring& value)
{
    // Replaces the first occurrence and leaves a text without the placeholder alone, so one call
    // serves every case, whether or not it uses that placeholder.
    const size_t at = text.find(placeholder);
    if (at != std::wstring::npos) {
        text.replace(at, placeholder.size(), value);
    }
}

// The folder of the install's default log, with its trailing backslash.
static std::wstring DefaultInstallerLogFolder()
{
    const std::wstring log = GetInstallerLogPath();
    // "C:\Temp\Oldscan.log.txt" gives "C:\Temp\". Without a backslash, npos + 1 is 0 and the
    // result is empty.
    return log.substr(0, log.find_last_of(L'\\') + 1);
}

TEST_F(UninstallRunnerTest, WindowsInstallerCommandGetsOptionsAndItsOwnQuotedLog)
{
    // Named arrays instead of repeated literals, because the check in the loop compares addresses:
    // a case names the line it expects by pointing at the same array.
    const wchar_t INVALID[] = L"Invalid msi log path:";
    const wchar_t NO_LOG[] = L"No installer log:";
    struct {
        const char* name;
        int bSilent;
        const wchar_t* logPath;
        const wchar_t* appended;  // "<code>" stands for the product's code
        const wchar_t* logLine;   // the one line that begins so; null: neither
    } const cases[] = {
        {"silent", 1, L"C:\\users\\Public\\Oldscan log.txt",
         L" /norestart /qn /l*v \"C:\\users\\Public\\Oldscan log.<code>.txt\"", nullptr},
        {"interactive", 0, L"C:\\users\\Public\\Oldscan log.txt",
         L" /norestart /l*v \"C:\\users\\Public\\Oldscan log.<code>.txt\"", nullptr},
        // A quotation mark cannot be in a file name; it would close the quoted
        // log argument and hand the rest to msiexec as options. The removal's
        // log goes beside the default one then.
        {"log path with a quotation mark, silent", 1, L"C:\\x.txt\" /i \"C:\\other.msi",
         L" /norestart /qn /l*v \"<default folder>Oldscan.<code>.log.txt\"", INVALID},
        {"log path with a quotation mark, interactive", 0, L"C:\\x.txt\" /i \"C:\\other.msi",
         L" /norestart /l*v \"<default folder>Oldscan.<code>.log.txt\"", INVALID},
        // No log folder could be made: a relative log name would land in the current folder.
        {"no log path, silent", 1, L"", L" /norestart /qn", NO_LOG},
        {"no log path, interactive", 0, L"", L" /norestart", NO_LOG},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring code = L"{A09D7B6E-D02C-4E8B-B615-37E4A0C8B25" + std::to_wstring(index++) + L"}";
        CInstalledProduct record;
        Prepare(record, code);
        // Has to come after Prepare, which sets a log path of its own.
        record.m_strLogPath = c.logPath;
        const std::wstring trace = TracePath(code);
        const std::wstring registered = RegisterMsiEntryRunningFixture(code, trace);
        ASSERT_FALSE(registered.empty());
        ::DeleteFileW(OldscanLogPath().c_str());

        EXPECT_EQ(1, RunUninstall(&record, PACKAGE_CODE, c.bSilent, CONSOLE_TOKEN_REFUSED));

        const auto log = Log();
        for (const wchar_t* line : {INVALID, NO_LOG}) {
            // A message counts when it begins with the text, since the rejected path may follow
            // it. Exactly one such line is wanted where the case names it, and none otherwise.
            const auto lines = std::count_if(log.begin(), log.end(),
                                             [line](const std::wstring& message) { return message.rfind(line, 0) == 0; });
            EXPECT_EQ(c.logLine == line ? 1 : 0, lines) << ToUtf8(line);
        }
        std::wstring appended = c.appended;
        ReplacePlaceholder(appended, L"<code>", code);
        ReplacePlaceholder(appended, L"<default folder>", DefaultInstallerLogFolder());
        // The whole command line is compared, so the order of the options and the quotes round the
        // log path count as well. In the first case the code goes between "Oldscan log" and
        // ".txt".
        EXPECT_EQ(ToUtf8(registered + appended), CUninstallerTrace(trace).Get("cmdline"));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, MsiEntryKey(code)));
    }
}

// The exit code of every uninstaller is logged; only msiexec's 3010 and 1641
// mean that a restart finishes the removal.
TEST_F(UninstallRunnerTest, ARemovalThatAsksForARestartSaysSoAndOnlyForTheWindowsInstaller)
{
    struct {
        const char* name;
        bool msi;
        int exitCode;
        bool restartNeeded;
    } const cases[] = {
        {"Windows Installer, 3010", true, 3010, true},
        {"Windows Installer, 1641", true, 1641, true},
        {"Windows Installer, 0", true, 0, false},
        {"InstallShield, 3010", false, 3010, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring code = L"{A09D7B6E-D02C-4E8B-B615-37E4A0C8B26" + std::to_wstring(index++) + L"}";
        CInstalledProduct record;
        Prepare(record, code);
        const std::wstring trace = TracePath(code);
        // Tells the fixture which exit code to end with; here it removes its entry all the same,
        // so the result is 1 in every case and only the restart flag varies.
        const std::wstring exitSwitch = L"/exit=" + std::to_wstring(c.exitCode);
        if (c.msi) {
            ASSERT_FALSE(RegisterMsiEntryRunningFixture(code, trace, exitSwitch).empty());
        } else {
            ASSERT_FALSE(RegisterInstallShieldEntry(code, trace, exitSwitch).empty());
        }
        ::DeleteFileW(OldscanLogPath().c_str());

        // Interactive: the InstallShield command runs as registered.
        const SRemoval removal = RemoveInstalledProduct(&record, PACKAGE_CODE, 0, CONSOLE_TOKEN_REFUSED);

        EXPECT_EQ(1, removal.result);
        EXPECT_TRUE(removal.exitCodeKnown);
        // The exit code is unsigned in the result, so the case's int is cast to compare like with
        // like.
        EXPECT_EQ(static_cast<unsigned long>(c.exitCode), removal.exitCode);
        EXPECT_EQ(c.restartNeeded, removal.restartNeeded);
        const auto log = Log();
        EXPECT_GE(FindLogMessage(log, L"Uninstaller exit code:" + std::to_wstring(c.exitCode)), 0);
        // The message must be there exactly when the flag is set, so log and result cannot
        // disagree.
        EXPECT_EQ(c.restartNeeded,
                  FindLogMessage(log, L"The removal of " + code + L" needs a restart to finish; none is made") >= 0);
    }
}

// The code goes in before the first dot of the file name, which keeps a double extension such as
// ".log.txt" together; dots in folder names do not count. A plain product code is brought to upper
// case with braces. In other text, dots, backslashes and colons become underscores:
// "..\..\Windows\x" has six such characters before "Windows" and one after it, giving
// "______Windows_x".
TEST(RemovalLogPath, BesideTheInstallersLogWithTheCodeInItsName)
{
    const wchar_t CODE[] = L"{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F200}";
    struct {
        const char* name;
        const wchar_t* installLog;
        const wchar_t* code;
        const wchar_t* expected;
    } const cases[] = {
        {"the default log", L"C:\\Temp\\Oldscan.log.txt", CODE,
         L"C:\\Temp\\Oldscan.{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F200}.log.txt"},
        {"-L with one extension", L"D:\\logs\\streamer.log", CODE,
         L"D:\\logs\\streamer.{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F200}.log"},
        {"-L without extension", L"D:\\logs\\streamer", CODE,
         L"D:\\logs\\streamer.{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F200}"},
        {"a dot in a folder name only", L"D:\\my.logs\\streamer", CODE,
         L"D:\\my.logs\\streamer.{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F200}"},
        {"a code in lower case, without braces", L"C:\\Temp\\Oldscan.log.txt",
         L"3a0e2c71-5b94-4d18-a6f3-20c0d1e2f200",
         L"C:\\Temp\\Oldscan.{3A0E2C71-5B94-4D18-A6F3-20C0D1E2F200}.log.txt"},
        // Registry data: it never names another folder or a stream.
        {"a code that climbs out", L"C:\\Temp\\Oldscan.log.txt", L"..\\..\\Windows\\x",
         L"C:\\Temp\\Oldscan.______Windows_x.log.txt"},
        {"a code with a stream", L"C:\\Temp\\Oldscan.log.txt", L"{A}:evil", L"C:\\Temp\\Oldscan.{A}_evil.log.txt"},
        {"no code", L"C:\\Temp\\Oldscan.log.txt", L"", L"C:\\Temp\\Oldscan.product.log.txt"},
        {"no installer log", L"", CODE, L""},
    };
    for (const auto& c : cases) {
        // The case name goes with the message, and the loop carries on after a mismatch, so one
        // run shows every row that is wrong.
        EXPECT_EQ(std::wstring(c.expected), RemovalLogPath(c.installLog, c.code)) << c.name;
    }
}

// Needs no products or registry entries, so it has a small fixture of its own instead of the
// package one. The folder must be the current directory because RenameSetupfile is given bare file
// names.
class RenameSetupfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = MakeScratchFolder(L"rename");
        ASSERT_TRUE(::SetCurrentDirectoryW(m_folder.c_str()));
    }
    void TearDown() override
    {
        ::SetCurrentDirectoryW(TempFolder().c_str());
        RemoveTree(m_folder);
    }
    std::wstring m_folder;
};

// The refusal to replace a target is what protects an earlier backup: it may hold the package's
// original text when uninst.iss is a rewritten copy.
TEST_F(RenameSetupfileTest, MovesWithinTheCurrentFolderAndNeverReplaces)
{
    struct {
        const char* name;
        const char* source;  // null: absent
        const char* target;
        bool renamed;
    } const cases[] = {
        {"target absent", "package", nullptr, true},
        {"target present", "package", "earlier backup", false},
        {"source missing", nullptr, nullptr, false},
        {"source missing, target present", nullptr, "earlier backup", false},
    };
    const std::wstring source = m_folder + L"\\uninst.iss";
    const std::wstring target = m_folder + L"\\uninst.bak";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(source.c_str());
        ::DeleteFileW(target.c_str());
        if (c.source != nullptr) {
            ASSERT_TRUE(WriteFileBytes(source, c.source));
        }
        if (c.target != nullptr) {
            ASSERT_TRUE(WriteFileBytes(target, c.target));
        }

        EXPECT_EQ(c.renamed, RenameSetupfile(L"uninst.iss", L"uninst.bak"));

        // After a rename the target holds the source's text and the source is gone; after a
        // refusal both are as they were. With "package" and "earlier backup" the rename is
        // refused, so each file must still hold its own text.
        const char* expectedTarget = c.renamed ? c.source : c.target;
        const char* expectedSource = c.renamed ? nullptr : c.source;
        EXPECT_EQ(expectedTarget != nullptr, FileExists(target));
        EXPECT_EQ(expectedSource != nullptr, FileExists(source));
        if (expectedTarget != nullptr) {
            EXPECT_EQ(expectedTarget, ReadFileBytes(target));
        }
        if (expectedSource != nullptr) {
            EXPECT_EQ(expectedSource, ReadFileBytes(source));
        }
    }
}

// Still registered, but nothing to start: a remnant nobody can run counts
// as nothing to remove, whichever installer's form the entry has; an entry
// that may not be read may still be a product's, and its removal fails.
TEST_F(UninstallRunnerTest, EntryWithoutUninstallStringIsNothingToRemove)
{
    struct {
        const char* name;
        // A pointer to the function that builds the key, so both kinds of entry go through the
        // same steps.
        std::wstring (*entryKey)(const std::wstring& code);
        const wchar_t* code;
    } const cases[] = {
        {"InstallShield", InstallShieldEntryKey, L"{6B2D4F18-9C3E-4A57-B0D1-F38E7C49A2B5}"},
        {"Windows Installer", MsiEntryKey, L"{6B2D4F18-9C3E-4A57-B0D1-F38E7C49A2B7}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring code = c.code;
        CInstalledProduct record;
        Prepare(record, code);
        // A display name makes the entry exist without giving it anything to run.
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, c.entryKey(code), L"DisplayName", L"Quillon Streamer"));
        ::DeleteFileW(OldscanLogPath().c_str());

        EXPECT_EQ(1, RunUninstall(&record, PACKAGE_CODE, 1, CONSOLE_TOKEN_REFUSED));
        const auto log = Log();
        EXPECT_GE(FindLogMessage(log, L"Uninstall entry of " + code + L" names no uninstaller: nothing to remove"), 0);
        // The result is 1, yet the remnant is left in the registry: the runner does not clean it
        // up itself.
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, c.entryKey(code)));
        EXPECT_LT(FindLogMessage(log, L"RunUnInstall start"), 0);
        EXPECT_LT(FindLogMessage(log, L"RunUnInstall fail"), 0);
        RegRemoveTree(HKEY_LOCAL_MACHINE, c.entryKey(code));
    }
}

TEST_F(UninstallRunnerTest, EntryThatMayNotBeReadIsNoRemoval)
{
    const std::wstring code = L"{6B2D4F18-9C3E-4A57-B0D1-F38E7C49A2B6}";
    CInstalledProduct record;
    Prepare(record, code);
    // The value must be written before access is taken away; afterwards this write would fail too.
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(code), L"UninstallString", L"uninst.exe"));
    // "D:P" is a protected access list without entries: nothing is inherited and nobody is granted
    // access, so the entry exists but reading it is refused.
    ASSERT_TRUE(SetMachineKeyDacl(InstallShieldEntryKey(code), L"D:P"));

    // The checks here are not fatal, so the test always gets to the lines that restore access.
    EXPECT_EQ(0, RunUninstall(&record, PACKAGE_CODE, 1, CONSOLE_TOKEN_REFUSED));
    EXPECT_GE(FindLogMessage(Log(), L"Uninstall entry of " + code + L" may not be read: the product stays installed"),
              0);
    // Access has to be given back before the key is removed; otherwise the locked entry could stay
    // in the registry after the test.
    SetMachineKeyDacl(InstallShieldEntryKey(code), nullptr);
    RegRemoveTree(HKEY_LOCAL_MACHINE, InstallShieldEntryKey(code));
}

}  // namespace
