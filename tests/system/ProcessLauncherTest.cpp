// The two launchers with a real child process that records how it started.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <map>
#include <string>

#include "ProbeRecord.h"
#include "Scenario.h"
#include "TestSupport.h"
#include "system/ConsoleSession.h"
#include "system/Handles.h"
#include "system/EnvironmentBlock.h"
#include "system/ProcessLauncher.h"
#include "system/ProgramPath.h"
#include "system/UserContext.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

// Starts Probe.exe through the launchers and compares the record it leaves with what the launcher
// was given. A test launches, waits for the child to end and then reads the record by process id
// from the temporary folder the child was meant to have, so finding it there also shows which TEMP
// arrived. Tests of the environment block and of the start arguments call the builders directly
// and need no child. OLDSCAN_PROBE_VAR, the current directory and the error mode belong to the
// whole test process and carry over to later tests unless they are set again.
std::string Lower(std::string text)
{
    for (char& c : text) {
        // tolower is undefined for negative values other than EOF, and UTF-8 bytes above 0x7F are
        // negative where char is signed.
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Sets OLDSCAN_PROBE_VAR in the test's own environment as a marker: a child that records
// "from-parent" got our environment, one that records "<unset>" got a block made for it.
class ProcessLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_probe = BinPath(L"Probe.exe");
        m_folder = MakeScratchFolder(L"launcher-cwd");
        ::SetEnvironmentVariableW(L"OLDSCAN_PROBE_VAR", L"from-parent");
    }
    std::wstring m_probe;
    std::wstring m_folder;
};

}  // namespace

TEST_F(ProcessLauncherTest, PlainWithCommandLineFlagRunsThePathAsTheWholeCommandLine)
{
    PROCESS_INFORMATION pi = {};
    // The quotes inside the last argument must reach the child unchanged, so the whole line is
    // compared and not just its parts.
    const std::wstring commandLine = L"\"" + m_probe + L"\" -s -f1\"C:\\x\\uninst.iss\"";
    ASSERT_TRUE(CreateProcessPlain(commandLine, &pi, nullptr, m_folder.c_str(), SW_SHOWNORMAL, TRUE));
    ASSERT_NE(0u, pi.dwProcessId);
    WaitAndClose(pi);
    // WaitAndClose closes the handles but leaves dwProcessId in place, and that number names the
    // record file.
    auto record = ReadProbeRecord(pi.dwProcessId);
    EXPECT_EQ(ToUtf8(commandLine), record["cmdline"]);
    // Folder names are compared without case, since Windows treats both spellings as the same
    // folder.
    EXPECT_EQ(Lower(ToUtf8(m_folder)), Lower(record["cwd"]));
    EXPECT_EQ("from-parent", record["var"]) << "the program's own environment";
}

TEST_F(ProcessLauncherTest, PlainWithFlagJoinsPathAndParametersWithOneBlank)
{
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessPlain(m_probe, &pi, L"-x", m_folder.c_str(), SW_HIDE, TRUE));
    WaitAndClose(pi);
    // The program found goes in front, quoted.
    EXPECT_EQ(ToUtf8(L"\"" + m_probe + L"\" -x"), ReadProbeRecord(pi.dwProcessId)["cmdline"]);
}

TEST_F(ProcessLauncherTest, PlainWithoutFlagUsesThePathAsApplicationName)
{
    PROCESS_INFORMATION pi = {};
    // With FALSE the path only selects the program, and the parameters become the child's whole
    // command line with no program name in front. The recorded "self" is therefore what shows that
    // the right program ran.
    ASSERT_TRUE(CreateProcessPlain(m_probe, &pi, L"only the parameters", m_folder.c_str(), SW_HIDE, FALSE));
    WaitAndClose(pi);
    auto record = ReadProbeRecord(pi.dwProcessId);
    EXPECT_EQ("only the parameters", record["cmdline"]);
    EXPECT_EQ(Lower(ToUtf8(m_probe)), Lower(record["self"]));
}

TEST_F(ProcessLauncherTest, MissingProgramFailsWithNothingToWaitFor)
{
    const std::wstring missing = m_folder + L"\\does-not-exist.exe";
    PROCESS_INFORMATION pi = {};
    EXPECT_FALSE(CreateProcessPlain(missing, &pi, nullptr, m_folder.c_str(), SW_SHOWNORMAL, TRUE));
    EXPECT_EQ(nullptr, pi.hProcess);
    // A second zeroed structure, so that the null handle checked below speaks for this launcher
    // alone.
    PROCESS_INFORMATION pi2 = {};
    EXPECT_FALSE(CreateProcessWithUserEnv(missing, &pi2, m_folder.c_str(), TempFolder()));
    EXPECT_EQ(nullptr, pi2.hProcess);
}

TEST_F(ProcessLauncherTest, WithUserEnvGivesTheMachinesBlockNotTheProgramsOwn)
{
    PROCESS_INFORMATION pi = {};
    const std::wstring commandLine = L"\"" + m_probe + L"\" /i setup.msi";
    // The last argument becomes the child's temporary folder; TempFolder() is where
    // ReadProbeRecord looks when it is given no folder.
    ASSERT_TRUE(CreateProcessWithUserEnv(commandLine, &pi, m_folder.c_str(), TempFolder()));
    WaitAndClose(pi);
    auto record = ReadProbeRecord(pi.dwProcessId);
    EXPECT_EQ(ToUtf8(commandLine), record["cmdline"]);
    EXPECT_EQ(Lower(ToUtf8(m_folder)), Lower(record["cwd"]));
    // A block made for the machine does not inherit our own variables.
    EXPECT_EQ("<unset>", record["var"]);
}

namespace {

// Besides what any user may stage, the folders and the search path that a
// launcher keeping the user's own block would hand over.
std::vector<UserVariable> StagedVariables()
{
    // These three values contain "planted", the text that the staging test searches for in what
    // the child received.
    std::vector<UserVariable> variables = {
        {L"TEMP", L"C:\\users\\Public\\planted-temp"},
        {L"TMP", L"C:\\users\\Public\\planted-temp"},
        {L"PATH", L"C:\\users\\Public\\planted-bin"},
    };
    variables.insert(variables.end(), STAGED_USER_VARIABLES.begin(), STAGED_USER_VARIABLES.end());
    return variables;
}

// Turns an empty value into the probe's own marker "<unset>", so a variable missing on both sides
// compares as equal.
std::string OwnValue(const wchar_t* name)
{
    const std::wstring value = OwnVariable(name);
    return value.empty() ? std::string("<unset>") : ToUtf8(value);
}

// Variable names ignore case on Windows but the map's keys do not, so the entries are walked one
// by one: asking for PATH also finds "env.Path". A name without an entry gives "<unset>".
std::string Recorded(std::map<std::string, std::string>& record, const wchar_t* name)
{
    const std::string key = "env." + ToUtf8(name);
    for (const auto& entry : record) {
        if (Lower(entry.first) == Lower(key)) {
            return entry.second;
        }
    }
    return "<unset>";
}

}  // namespace

TEST_F(ProcessLauncherTest, WithUserEnvNothingTheUserStagedReachesTheInstaller)
{
    // A folder other than the test's own temporary one, so a record found in it proves that the
    // child took the folder it was given.
    const std::wstring given = MakeScratchFolder(L"protected-temp");
    const bool staged = StageUserVariables(StagedVariables());
    PROCESS_INFORMATION pi = {};
    // The folder is handed over with a trailing backslash, the form that InstallerEnvironment
    // strips before it sets TEMP and TMP.
    const BOOL started = CreateProcessWithUserEnv(L"\"" + m_probe + L"\"", &pi, nullptr, given + L"\\");
    // Removed before the first ASSERT, which would leave the test at once and keep the staged
    // values in the user's registry. The child already has its environment by now, so the removal
    // cannot change what it records.
    UnstageUserVariables(StagedVariables());
    ASSERT_TRUE(staged);
    ASSERT_TRUE(started);
    WaitAndClose(pi);
    auto record = ReadProbeRecord(pi.dwProcessId, given);
    // Without this check a missing record would pass the loop below: every lookup would give
    // "<unset>", which contains no "planted".
    ASSERT_FALSE(record.empty()) << "the probe's temporary folder was not the one given";
    for (const auto& variable : StagedVariables()) {
        EXPECT_EQ(std::string::npos, Lower(Recorded(record, variable.name)).find("planted"))
            << ToUtf8(variable.name) << "=" << Recorded(record, variable.name);
    }
    EXPECT_EQ("<unset>", Recorded(record, L"OLDSCAN_USER_VAR"));
    EXPECT_EQ("<unset>", Recorded(record, L"COR_ENABLE_PROFILING"));
    EXPECT_NE(std::string::npos, Lower(Recorded(record, L"PATH")).find("system32")) << record["path"];
    EXPECT_NE(std::string::npos, Lower(Recorded(record, L"PATHEXT")).find(".exe"));
    // The user's own folders and names, as his token gives them (under Wine
    // the token is this test's own).
    for (const wchar_t* name : {L"USERPROFILE", L"APPDATA", L"LOCALAPPDATA", L"HOMEDRIVE", L"HOMEPATH", L"USERNAME",
                                L"USERDOMAIN"}) {
        EXPECT_EQ(Lower(OwnValue(name)), Lower(Recorded(record, name))) << ToUtf8(name);
    }
}

TEST_F(ProcessLauncherTest, WithUserEnvAndNoProtectedFolderTheInstallerGetsTheMachinesBlockAsItIs)
{
    const bool staged = StageUserVariables(StagedVariables());
    PROCESS_INFORMATION pi = {};
    // The empty folder means that no protected one exists. The launcher then leaves the machine's
    // TEMP alone and adds nothing of the user's profile.
    const BOOL started = CreateProcessWithUserEnv(L"\"" + m_probe + L"\"", &pi, nullptr, std::wstring());
    // Here too the staged values go before anything is asserted, so a failed start leaves none
    // behind.
    UnstageUserVariables(StagedVariables());
    ASSERT_TRUE(staged);
    ASSERT_TRUE(started);
    WaitAndClose(pi);
    // The machine's TEMP of a Wine prefix.
    auto record = ReadProbeRecord(pi.dwProcessId, L"C:\\windows\\temp");
    ASSERT_FALSE(record.empty()) << "the probe did not take the machine's temporary folder";
    EXPECT_EQ("c:\\windows\\temp", Lower(Recorded(record, L"TEMP")));
    EXPECT_NE(Lower(OwnValue(L"USERPROFILE")), Lower(Recorded(record, L"USERPROFILE")))
        << "the user's profile was handed over";
    EXPECT_EQ("<unset>", Recorded(record, L"APPDATA"));
    EXPECT_EQ("<unset>", Recorded(record, L"OLDSCAN_USER_VAR"));
}

TEST(InstallerEnvironment, TheMachinesBlockWithTheProtectedFolderAndTheUsersProfile)
{
    // Each entry ends with a null and an empty string ends the block. In "=C:=C:\pkg" the first
    // equals sign belongs to the name, so it parses as "=C:" with the value "C:\pkg". The
    // lower-case "tmp" shows that the names to replace are matched without case.
    const wchar_t machine[] = L"=C:=C:\\pkg\0Path=C:\\Windows\\system32\0TEMP=C:\\Windows\\TEMP\0"
                              L"USERPROFILE=C:\\Users\\Default\0tmp=C:\\Windows\\TEMP\0\0";
    // One name the machine's block already holds and one it lacks: USERPROFILE has its value
    // replaced, APPDATA is added.
    const EnvironmentVariables profile = {{L"USERPROFILE", L"C:\\Users\\u"}, {L"APPDATA", L"C:\\Users\\u\\AppData"}};
    const struct {
        const char* name;
        // Decides more than TEMP and tmp: when it is empty, the profile is ignored as well, even
        // if one is given.
        std::wstring temp;
        EnvironmentVariables profile;
        EnvironmentVariables expected;
    } cases[] = {
        {"protected folder and the user's profile", L"C:\\Windows\\Temp\\Oldscan\\", profile,
         {{L"=C:", L"C:\\pkg"},
          {L"Path", L"C:\\Windows\\system32"},
          {L"TEMP", L"C:\\Windows\\Temp\\Oldscan"},
          {L"USERPROFILE", L"C:\\Users\\u"},
          {L"tmp", L"C:\\Windows\\Temp\\Oldscan"},
          {L"APPDATA", L"C:\\Users\\u\\AppData"}}},
        {"no profile could be read", L"C:\\Windows\\SystemTemp\\", {},
         {{L"=C:", L"C:\\pkg"},
          {L"Path", L"C:\\Windows\\system32"},
          {L"TEMP", L"C:\\Windows\\SystemTemp"},
          {L"USERPROFILE", L"C:\\Users\\Default"},
          {L"tmp", L"C:\\Windows\\SystemTemp"}}},
        // Neither a TEMP dropped (it would fall back to the profile) nor the user's.
        {"no protected folder", L"", profile,
         {{L"=C:", L"C:\\pkg"},
          {L"Path", L"C:\\Windows\\system32"},
          {L"TEMP", L"C:\\Windows\\TEMP"},
          {L"USERPROFILE", L"C:\\Users\\Default"},
          {L"tmp", L"C:\\Windows\\TEMP"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<wchar_t> made = InstallerEnvironment(machine, c.temp, c.profile);
        EXPECT_TRUE(c.expected == ParseEnvironmentBlock(made.data()));
        // Guards the index size() - 2 below, which would wrap around on a shorter block.
        ASSERT_GE(made.size(), 2u);
        EXPECT_EQ(L'\0', made.back());
        // The block needs two nulls at its end, one for the last string and one for the block;
        // without the second a reader would run on into whatever follows.
        EXPECT_EQ(L'\0', made[made.size() - 2]);
    }
}

TEST(InstallerEnvironment, TheUsersProfileVariablesComeFromWhatHisTokenGives)
{
    const struct {
        const char* name;
        // Profile folder, roaming and local application data, user name and domain, in that order.
        // A fact left empty yields no variable at all rather than an empty one.
        SUserProfileFacts facts;
        EnvironmentVariables expected;
    } cases[] = {
        {"everything",
         {L"C:\\Users\\u", L"C:\\Users\\u\\AppData\\Roaming", L"C:\\Users\\u\\AppData\\Local", L"u", L"PC"},
         {{L"USERPROFILE", L"C:\\Users\\u"},
          {L"HOMEDRIVE", L"C:"},
          {L"HOMEPATH", L"\\Users\\u"},
          {L"APPDATA", L"C:\\Users\\u\\AppData\\Roaming"},
          {L"LOCALAPPDATA", L"C:\\Users\\u\\AppData\\Local"},
          {L"USERNAME", L"u"},
          {L"USERDOMAIN", L"PC"}}},
        {"a profile on a share has no home drive",
         {L"\\\\srv\\profiles\\u", L"", L"", L"u", L""},
         {{L"USERPROFILE", L"\\\\srv\\profiles\\u"}, {L"USERNAME", L"u"}}},
        {"nothing could be read", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.expected == UserProfileVariables(c.facts));
    }
}

namespace {

using Launch = BOOL (*)(const std::wstring& program, const wchar_t* arguments, PROCESS_INFORMATION* pi,
                        const wchar_t* folder);

BOOL PlainWithCommandLine(const std::wstring& program, const wchar_t* arguments, PROCESS_INFORMATION* pi,
                          const wchar_t* folder)
{
    // The program name is joined unquoted, which suits the names used here because they contain no
    // blanks.
    return CreateProcessPlain(program + L" " + arguments, pi, nullptr, folder, SW_HIDE, TRUE);
}

BOOL PlainWithApplicationName(const std::wstring& program, const wchar_t* arguments, PROCESS_INFORMATION* pi,
                              const wchar_t* folder)
{
    // The name is repeated in front of the arguments because a program takes the first word of its
    // command line for its own name. The joined string is a temporary that lives until the call
    // returns, so its pointer stays valid throughout.
    return CreateProcessPlain(program, pi, (program + L" " + arguments).c_str(), folder, SW_HIDE, FALSE);
}

BOOL WithUserEnv(const std::wstring& program, const wchar_t* arguments, PROCESS_INFORMATION* pi, const wchar_t* folder)
{
    // With TempFolder() as the child's TEMP, a look-alike that did run would leave its record
    // where the test looks for it.
    return CreateProcessWithUserEnv(program + L" " + arguments, pi, folder, TempFolder());
}

// One signature for the three ways to start a program, so the lookup rule is checked on each with
// the same steps.
const struct {
    const char* name;
    Launch launch;
} kLaunchers[] = {
    {"plain, command line", PlainWithCommandLine},
    {"plain, application name", PlainWithApplicationName},
    {"with the user's environment", WithUserEnv},
};

}  // namespace

TEST_F(ProcessLauncherTest, BareProgramNameRunsTheSystemsOwnNeverALookAlike)
{
    // CreateProcessW's own search takes the current directory before the
    // system folder: a look-alike there would run.
    ASSERT_TRUE(::CopyFileW(m_probe.c_str(), (m_folder + L"\\cmd.exe").c_str(), FALSE));
    // This name exists only in the scratch folder, which is both our current directory and the
    // child's working folder. A search that took either into account would find it, so the failure
    // expected below shows that neither is used.
    ASSERT_TRUE(::CopyFileW(m_probe.c_str(), (m_folder + L"\\oldscan-nowhere.exe").c_str(), FALSE));
    ASSERT_TRUE(::SetCurrentDirectoryW(m_folder.c_str()));
    for (const auto& launcher : kLaunchers) {
        SCOPED_TRACE(launcher.name);
        PROCESS_INFORMATION pi = {};
        // Written without extension and in capitals, the name must still lead to the system's
        // cmd.exe.
        ASSERT_TRUE(launcher.launch(L"CMD", L"/c exit 7", &pi, m_folder.c_str()));
        ::WaitForSingleObject(pi.hProcess, 60000);
        // Read between the wait and WaitAndClose: earlier the process could still be running,
        // later the handle is closed.
        DWORD exitCode = 0;
        ::GetExitCodeProcess(pi.hProcess, &exitCode);
        WaitAndClose(pi);
        EXPECT_EQ(7u, exitCode) << "the system's cmd.exe ends with the code it is given";
        // The probe writes a record when it starts, so an empty result for this process id means
        // that some other program ran.
        EXPECT_TRUE(ReadProbeRecord(pi.dwProcessId).empty()) << "the look-alike ran";

        PROCESS_INFORMATION none = {};
        ::SetLastError(0);
        EXPECT_FALSE(launcher.launch(L"oldscan-nowhere.exe", L"sleep=1", &none, m_folder.c_str()));
        // The last error was set to 0 before the call, so this value comes from the refused start
        // and is not left over from an earlier one.
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
        EXPECT_EQ(nullptr, none.hProcess);
    }
    ::SetCurrentDirectoryW(TempFolder().c_str());
}

TEST_F(ProcessLauncherTest, WhatTheChildIsGiven)
{
    // The plain launcher hands its handles down and shows the window as
    // asked; the one with the user's environment hands nothing down and
    // shows it normally. Neither passes our error mode on.
    const struct {
        const char* name;
        BOOL (*launch)(const std::wstring& commandLine, PROCESS_INFORMATION* pi, const wchar_t* folder);
        // The show command as the probe prints it: SW_SHOWMINNOACTIVE is 7, SW_HIDE is 0 and
        // SW_SHOWNORMAL is 1.
        const char* show;
        bool inherits;
    } cases[] = {
        {"plain, command line",
         [](const std::wstring& commandLine, PROCESS_INFORMATION* pi, const wchar_t* folder) {
             return CreateProcessPlain(commandLine, pi, nullptr, folder, SW_SHOWMINNOACTIVE, TRUE);
         },
         "7", true},
        {"plain, application name",
         [](const std::wstring& commandLine, PROCESS_INFORMATION* pi, const wchar_t* folder) {
             // Takes the path from between the quotes. For "C:\b\Probe.exe" event=52 the closing
             // quote is at index 15, so 14 characters are taken from index 1.
             const std::wstring program = commandLine.substr(1, commandLine.find(L'"', 1) - 1);
             return CreateProcessPlain(program, pi, commandLine.c_str(), folder, SW_HIDE, FALSE);
         },
         "0", true},
        {"with the user's environment",
         [](const std::wstring& commandLine, PROCESS_INFORMATION* pi, const wchar_t* folder) {
             return CreateProcessWithUserEnv(commandLine, pi, folder, TempFolder());
         },
         "1", false},
    };
    // A mode other than 0 is needed here, or the child's "0" would say nothing about whether ours
    // was passed on.
    const UINT previousMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    wchar_t systemRoot[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"SystemRoot", systemRoot, MAX_PATH);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Marks the handle as inheritable, which alone is not enough: it reaches the child only if
        // the launcher also asks CreateProcessW to inherit handles.
        SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
        // Manual reset and not signalled at first: if the child sets it, it stays set until the
        // check after the child has ended.
        HANDLE event = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
        ASSERT_NE(nullptr, event);
        // The handle's value is passed as a decimal number, because an inherited handle has the
        // same value in the child as in the parent.
        const std::wstring commandLine =
            L"\"" + m_probe + L"\" event=" + std::to_wstring(reinterpret_cast<ULONG_PTR>(event));
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(c.launch(commandLine, &pi, m_folder.c_str()));
        WaitAndClose(pi);
        auto record = ReadProbeRecord(pi.dwProcessId);
        EXPECT_EQ(std::to_string(STARTF_USESHOWWINDOW), record["startflags"]);
        EXPECT_EQ(c.show, record["show"]);
        EXPECT_EQ("0", record["errormode"]) << "the child inherited our error mode";
        // A timeout of 0 only asks for the state. That is enough, since WaitAndClose has already
        // waited for the child.
        EXPECT_EQ(c.inherits, ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0) << "the child set our event";
        EXPECT_EQ(c.inherits ? "1" : "0", record["inherited"]);
        // A block made for the user is Unicode; read as ANSI it would lose its variables.
        EXPECT_EQ(Lower(ToUtf8(systemRoot)), Lower(record["systemroot"]));
        ::CloseHandle(event);
    }
    ::SetErrorMode(previousMode);
}

TEST(ProcessStartArguments, FlagsHandedToCreateProcess)
{
    // Wine never hands a child its parent's error mode, so a child cannot
    // show CREATE_DEFAULT_ERROR_MODE: it is checked where it is chosen.
    const std::wstring probe = BinPath(L"Probe.exe");
    const std::wstring quoted = L"\"" + probe + L"\"";
    const struct {
        const char* name;
        SProcessStart start;
        BOOL inherits;
        DWORD flags;
        WORD show;
    } cases[] = {
        {"plain, command line", PlainProcessStart(quoted, nullptr, SW_HIDE, TRUE), TRUE, CREATE_DEFAULT_ERROR_MODE,
         SW_HIDE},
        {"plain, application name", PlainProcessStart(probe, L"x", SW_SHOWNORMAL, FALSE), TRUE,
         CREATE_DEFAULT_ERROR_MODE, SW_SHOWNORMAL},
        {"user's environment", UserEnvProcessStart(quoted, true), FALSE,
         CREATE_DEFAULT_ERROR_MODE | CREATE_UNICODE_ENVIRONMENT, SW_SHOWNORMAL},
        {"no user token: our own environment", UserEnvProcessStart(quoted, false), FALSE, CREATE_DEFAULT_ERROR_MODE,
         SW_SHOWNORMAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Quoted command line or bare path, the application name is the full path that was found,
        // so CreateProcessW has nothing left to search for.
        EXPECT_EQ(ToUtf8(probe), ToUtf8(c.start.applicationName));
        EXPECT_EQ(c.inherits, c.start.inheritHandles);
        // The Unicode flag goes with a block made for the user. Without a token the child takes
        // over our environment and the flag is absent.
        EXPECT_EQ(c.flags, c.start.creationFlags);
        // CreateProcessW tells by cb which startup structure it was given, so the size has to be
        // filled in.
        EXPECT_EQ(sizeof(STARTUPINFOW), c.start.startup.cb);
        EXPECT_EQ(static_cast<DWORD>(STARTF_USESHOWWINDOW), c.start.startup.dwFlags);
        EXPECT_EQ(c.show, c.start.startup.wShowWindow);
    }
}

// The program is looked up once, by the caller: the launchers start what it
// found and never look again, so a command the lookup refused stays unstarted
// even where a second look would find a program.
TEST(ProcessStartArguments, TheProgramIsStartedAsItWasFound)
{
    const std::wstring probe = BinPath(L"Probe.exe");
    SProgramCommand found = ResolveProgramCommand(L"\"" + probe + L"\" -x");
    ASSERT_EQ(PROGRAM_FOUND, found.lookup);
    EXPECT_EQ(ToUtf8(probe), ToUtf8(PlainProcessStart(found, SW_HIDE).applicationName));
    EXPECT_EQ(ToUtf8(found.commandLine), ToUtf8(UserEnvProcessStart(found, false).commandLine));

    // A copy whose command line still names the existing probe, while its result says refused and
    // its path is empty. A launcher that looked the command up again would find the program and
    // start it, which is what the checks below rule out.
    SProgramCommand refused = found;
    refused.lookup = PROGRAM_NOT_IN_SYSTEM_FOLDERS;
    refused.fullPath.clear();
    PROCESS_INFORMATION pi = {};
    ::SetLastError(0);
    EXPECT_FALSE(CreateProcessPlain(refused, &pi, nullptr, SW_HIDE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
    EXPECT_FALSE(CreateProcessWithUserEnv(refused, &pi, nullptr, TempFolder()));
    // Both launchers were given the same structure, so one null handle shows that neither started
    // anything.
    EXPECT_EQ(nullptr, pi.hProcess);
}

// It ends the prefix's explorer.exe, so it runs alone, as the test
// system_tests_no_user_token, and not with the others.
TEST(NoUserToken, DISABLED_NothingIsImpersonatedAndTheChildGetsOurEnvironment)
{
    // Closes the way through the console session; the loop below then ends the shells whose token
    // could be used instead.
    ASSERT_TRUE(RefuseConsoleUserToken(L"system_tests.exe"));
    UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless dwSize is set beforehand, and the loop would then end no shell.
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, L"explorer.exe") == 0) {
            // SYNCHRONIZE is needed for the wait that follows the termination. The wait matters
            // because TerminateProcess returns before the process is gone, and a shell still
            // ending could yet be found.
            UniqueHandle shell(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
            ASSERT_TRUE(shell);
            ::TerminateProcess(shell.Get(), 0);
            ::WaitForSingleObject(shell.Get(), 30000);
        }
    }
    std::vector<DWORD> shells;
    UniqueHandle token;
    // The precondition for all that follows: with a token still to be found, the checks below
    // would test the ordinary case. The message tells which of the two ways is still open.
    ASSERT_FALSE(FindUserToken(token.Put()))
        << "a user token is still found: console " << IsConsoleUserTokenObtainable() << ", shells "
        << FindShellProcesses(shells);
    {
        // The inner scope destroys this object before the child is started, so the start does not
        // depend on it.
        CImpersonateUser user;
        EXPECT_FALSE(user.m_bImpersonated);
        EXPECT_EQ(nullptr, user.m_hToken);
    }
    ::SetEnvironmentVariableW(L"OLDSCAN_PROBE_VAR", L"from-parent");
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessWithUserEnv(L"\"" + BinPath(L"Probe.exe") + L"\"", &pi, nullptr, TempFolder()));
    WaitAndClose(pi);
    // The reverse of the start with a user token, where the same variable is recorded as
    // "<unset>".
    EXPECT_EQ("from-parent", ReadProbeRecord(pi.dwProcessId)["var"]) << "the program's own environment";
}
