// The installer command lines, and RunSetup starting the real msiexec of the
// prefix on a wixl-built setup.msi that records the properties it received.
#include <gtest/gtest.h>

#include <memory>

#include "system/Log.h"
#include "app/RunOutcome.h"

#include "Scenario.h"
#include "SetupFixtures.h"
#include "TestSupport.h"
#include "product/InstalledProduct.h"
#include "product/ProductInfoReg.h"
#include "setup/SetupLauncher.h"

namespace oldscan {
namespace test {
namespace {

const wchar_t LOG[] = L"C:\\logs\\inst.txt";

// A product list whose first record is of the given version and kind.
void AddRecord(CProductInfoReg& products, const wchar_t* version, BOOL useMsi = TRUE)
{
    auto record = std::make_unique<CInstalledProduct>();
    record->m_strRegPath = L"Quillon Streamer";
    record->m_strVersion = version;
    record->m_bUseMsiInstaller = useMsi;
    // Appended at the end, so the record is the first one only while the list is empty; each test
    // adds at most one to a list.
    products.m_installedProducts.push_back(std::move(record));
}

// One row of inputs for BuildSetupCommandLine with the exact line it must return. A null
// installedVersion leaves the product list empty, as on a machine without the product.
struct BaseLineCase {
    int installType;
    const wchar_t* installedVersion;  // the program itself is 3.0.0.0
    int bSilent;
    const wchar_t* expected;
};

// These cases compare the text BuildSetupCommandLine returns and start no installer, so no package
// folder is needed. The keys are cleared before and after because CA_SERVERMODE can come from the
// registry: a value left there would change the expected lines.
class SetupCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearQuillonKeys();
        m_products.m_strInstallLogPath = LOG;
    }
    void TearDown() override { ClearQuillonKeys(); }
    CProductInfoReg m_products;
};

TEST_F(SetupCommandLine, BaseLineFollowsInstallTypeVersionAndSilence)
{
    const BaseLineCase cases[] = {
        {SETUP_NEW_INSTALL, nullptr, 1,
         L"MSIEXEC /norestart /i \"setup.msi\" /qn /l*v \"C:\\logs\\inst.txt\" CA_EXTPATH=1"},
        {SETUP_NEW_INSTALL, nullptr, 0,
         L"MSIEXEC /norestart /i \"setup.msi\" /qb! /l*v \"C:\\logs\\inst.txt\" CA_EXTPATH=1"},
        {SETUP_UPGRADE, L"2.0.0.0", 1,
         L"MSIEXEC /norestart /i \"setup.msi\" CA_UPGRADE=1 /qn /l*v \"C:\\logs\\inst.txt\" CA_SERVERMODE=0 "
         L"CA_EXTPATH=1"},
        {SETUP_UPGRADE, L"2.0.0.0", 0,
         L"MSIEXEC /norestart /i \"setup.msi\" CA_UPGRADE=1 /qb! /l*v \"C:\\logs\\inst.txt\" CA_SERVERMODE=0 "
         L"CA_EXTPATH=1"},
        {SETUP_MINOR_UPGRADE, L"2.9.0.0", 1,
         L"MSIEXEC /norestart /i \"setup.msi\" REINSTALL=ALL REINSTALLMODE=vomus MSIENFORCEUPGRADECOMPONENTRULES=1 "
         L"CA_UPGRADE=1 /qn /l*v \"C:\\logs\\inst.txt\" CA_SERVERMODE=0 CA_EXTPATH=1"},
        {SETUP_MINOR_UPGRADE, L"2.9.0.0", 0,
         L"MSIEXEC /norestart /i \"setup.msi\" REINSTALL=ALL REINSTALLMODE=vomus MSIENFORCEUPGRADECOMPONENTRULES=1 "
         L"CA_UPGRADE=1 /qb! /l*v \"C:\\logs\\inst.txt\" CA_SERVERMODE=0 CA_EXTPATH=1"},
        {SETUP_MINOR_UPGRADE, L"3.0.0.0", 1,
         L"MSIEXEC /norestart /i \"setup.msi\" /qn /l*v \"C:\\logs\\inst.txt\" CA_SERVERMODE=0 CA_EXTPATH=1"},
        {SETUP_MINOR_UPGRADE, L"3.0", 0,
         L"MSIEXEC /norestart /i \"setup.msi\" /l*v \"C:\\logs\\inst.txt\" CA_SERVERMODE=0 CA_EXTPATH=1"},
    };
    for (const auto& c : cases) {
        // A list of its own for each row, so that a record of one row is not still the first one
        // in the next.
        CProductInfoReg products;
        products.m_strInstallLogPath = LOG;
        if (c.installedVersion != nullptr) {
            AddRecord(products, c.installedVersion);
        }
        // The whole line is compared, so a changed order or an extra blank fails as well as a
        // missing property.
        EXPECT_EQ(c.expected, BuildSetupCommandLine(L"MSIEXEC", L"", L"", &products, c.bSilent, c.installType))
            << "type " << c.installType << " silent " << c.bSilent;
    }
}

// The caller's own properties come after CA_EXTPATH and USERINFO comes last, in quotes. The table
// above passes both as empty strings and expects nothing after CA_EXTPATH=1, so neither leaves a
// trailing blank or an empty USERINFO.
TEST_F(SetupCommandLine, PropertiesFollowInTheirOrder)
{
    AddRecord(m_products, L"2.0.0.0");
    EXPECT_EQ(L"M /norestart /i \"setup.msi\" CA_UPGRADE=1 /qn /l*v \"C:\\logs\\inst.txt\" CA_SERVERMODE=0 "
              L"CA_EXTPATH=1 CA_ONEUSERMODE=1 USERINFO=\"Support Desk\"",
              BuildSetupCommandLine(L"M", L"CA_ONEUSERMODE=1", L"Support Desk", &m_products, 1, SETUP_UPGRADE));
}

// USERINFO is itself wrapped in double quotes, so one inside the text would end the value early.
// Only the quotes are exchanged: the backslash between the two names stays as it is.
TEST_F(SetupCommandLine, DoubleQuotesOfTheUserInformationBecomeSingleQuotes)
{
    EXPECT_EQ(L"M /norestart /i \"setup.msi\" /qn /l*v \"C:\\logs\\inst.txt\" CA_EXTPATH=1 "
              L"USERINFO=\"'ACME' \\ 'Ops'\"",
              BuildSetupCommandLine(L"M", L"", L"\"ACME\" \\ \"Ops\"", &m_products, 1, SETUP_NEW_INSTALL));
}

TEST_F(SetupCommandLine, LogPathWithADoubleQuoteFallsBackToTheDefaultLog)
{
    // Unchecked, the quote would end the /l*v argument and smuggle in a property.
    m_products.m_strInstallLogPath = L"C:\\x\"TRANSFORMS=C:\\evil.mst\"";
    const std::wstring line = BuildSetupCommandLine(L"M", L"", L"", &m_products, 1, SETUP_NEW_INSTALL);
    // The default path depends on the machine, so the expected line is put together at run time.
    // The rest of the line must be the same as for a path that is accepted.
    EXPECT_EQ(L"M /norestart /i \"setup.msi\" /qn /l*v \"" + GetInstallerLogPath() + L"\" CA_EXTPATH=1", line);
    EXPECT_EQ(std::wstring::npos, line.find(L"TRANSFORMS"));
}

TEST_F(SetupCommandLine, NoInstallerLogPathLeavesTheLogOptionOut)
{
    // No log folder could be made: a relative log name would have msiexec
    // create it in the package folder.
    m_products.m_strInstallLogPath.clear();
    // The option goes together with its argument: a /l*v left without a path would take the next
    // word as its file name.
    EXPECT_EQ(L"M /norestart /i \"setup.msi\" /qn CA_EXTPATH=1",
              BuildSetupCommandLine(L"M", L"", L"", &m_products, 1, SETUP_NEW_INSTALL));
    // The same with a record of the program's own version and bSilent 0, where the interface
    // switch is missing too: the line goes straight from the package name to the properties, with
    // single blanks between them.
    AddRecord(m_products, L"3.0");
    EXPECT_EQ(L"M /norestart /i \"setup.msi\" CA_SERVERMODE=0 CA_EXTPATH=1",
              BuildSetupCommandLine(L"M", L"", L"", &m_products, 0, SETUP_MINOR_UPGRADE));
}

// Forcing wins over the registry: with 2 stored, the forced row still expects 1. Without forcing,
// the stored value is passed on as it is, and 0 stands for a value that is not there.
TEST_F(SetupCommandLine, ServerModeIsForcedOrReadFromTheRemoteServerKey)
{
    AddRecord(m_products, L"2.0.0.0");
    const std::wstring server = QuillonPath(L"Quillon Remote Server");
    struct {
        BOOL forced;
        bool hasValue;
        DWORD value;
        // The blanks on both sides make the match cover the whole property, so that a mode of 20
        // would not pass for 2.
        const wchar_t* expected;
    } const cases[] = {
        {FALSE, false, 0, L" CA_SERVERMODE=0 "},
        {FALSE, true, 2, L" CA_SERVERMODE=2 "},
        {TRUE, true, 2, L" CA_SERVERMODE=1 "},
        {TRUE, false, 0, L" CA_SERVERMODE=1 "},
    };
    for (const auto& c : cases) {
        // Takes away the value the row before stored. Without this the last row would still read
        // 2, where it expects GetServerMode to give 0.
        ClearQuillonKeys();
        if (c.hasValue) {
            RegSetDword(HKEY_LOCAL_MACHINE, server, L"VXServerMode", c.value);
        }
        // GetServerMode reports the stored value even in the forced rows; forcing changes only the
        // command line.
        EXPECT_EQ(c.value, GetServerMode());
        m_products.m_bForceServerMode = c.forced;
        for (int type : {SETUP_UPGRADE, SETUP_MINOR_UPGRADE}) {
            const std::wstring line = BuildSetupCommandLine(L"M", L"", L"", &m_products, 1, type);
            EXPECT_NE(std::wstring::npos, line.find(c.expected)) << ToUtf8(line);
        }
        // A new install leaves the property out altogether, even where a mode is stored or forced.
        EXPECT_EQ(std::wstring::npos,
                  BuildSetupCommandLine(L"M", L"", L"", &m_products, 1, SETUP_NEW_INSTALL).find(L"CA_SERVERMODE"));
    }
}

TEST(SystemMsiexec, IsTheQuotedInstallerOfTheSystemFolder)
{
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    // The quotes are part of the returned string, so it can be the first word of a command line
    // even if the folder has a blank in it. A full path also avoids the search for a bare program
    // name, which can look in the current directory.
    EXPECT_EQ(L"\"" + std::wstring(system) + L"\\msiexec.exe\"", GetSystemMsiexecPath());
}

// The installer's log name has a blank in it.
class RunSetupWithPackage : public CPackageFolderTest {
protected:
    // A path with a blank reaches msiexec in one piece only when it is quoted, so finding the log
    // file later also proves the quoting.
    RunSetupWithPackage() : CPackageFolderTest(L"runsetup", L"msiexec log.txt") {}
};

TEST_F(RunSetupWithPackage, NewInstallPassesEveryPropertyToThePackage)
{
    {
        // The command line names setup.msi without a folder, so RunSetup has to run with the
        // package folder as the current directory. The inner block puts the former directory back
        // before the checks.
        CCurrentDirectory inPackage(m_folder);
        RunSetup(L"CA_ONEUSERMODE=1", L"\"ACME\" support", &m_products, PACKAGE_STREAMER30.productCode, 1,
                 CONSOLE_TOKEN_OBTAINABLE, SETUP_NEW_INSTALL);
    }
    // Fatal, because the traced values below mean nothing unless this package was installed.
    ASSERT_TRUE(PackageInstalled(PACKAGE_STREAMER30));
    // The traced values of these properties start with a dash: "-" alone is a property that did
    // not arrive, "-1" is the value 1. UILevel is traced without the dash.
    EXPECT_EQ(L"-", TraceOf(PACKAGE_STREAMER30, L"CA_UPGRADE"));
    EXPECT_EQ(L"-", TraceOf(PACKAGE_STREAMER30, L"CA_SERVERMODE"));
    EXPECT_EQ(L"-1", TraceOf(PACKAGE_STREAMER30, L"CA_EXTPATH"));
    EXPECT_EQ(L"-1", TraceOf(PACKAGE_STREAMER30, L"CA_ONEUSERMODE"));
    // The text keeps its blank and arrives as one value, with its double quotes turned into single
    // ones.
    EXPECT_EQ(L"-'ACME' support", TraceOf(PACKAGE_STREAMER30, L"USERINFO"));
    EXPECT_EQ(L"2", TraceOf(PACKAGE_STREAMER30, L"UILevel"));  // /qn
    EXPECT_TRUE(FileExists(m_products.m_strInstallLogPath));
    EXPECT_TRUE(LogHasInOrder({L"RunSetup start", L"RunSetup stop", L"Install finished"}));
    EXPECT_FALSE(LogHas(L"RunSetup fail"));
    EXPECT_FALSE(LogHas(L"RunSetup using special case"));
}

TEST_F(RunSetupWithPackage, UpgradeSendsUpgradeAndServerMode)
{
    AddRecord(m_products, L"2.0.0.0");
    // SetUp has cleared the keys, so the mode would be 0 without this; the 1 in the trace can only
    // come from forcing.
    m_products.m_bForceServerMode = TRUE;
    {
        CCurrentDirectory inPackage(m_folder);
        RunSetup(L"", L"", &m_products, PACKAGE_STREAMER30.productCode, 1, CONSOLE_TOKEN_OBTAINABLE, SETUP_UPGRADE);
    }
    ASSERT_TRUE(PackageInstalled(PACKAGE_STREAMER30));
    EXPECT_EQ(L"-1", TraceOf(PACKAGE_STREAMER30, L"CA_UPGRADE"));
    EXPECT_EQ(L"-1", TraceOf(PACKAGE_STREAMER30, L"CA_SERVERMODE"));
    EXPECT_EQ(L"-", TraceOf(PACKAGE_STREAMER30, L"CA_ONEUSERMODE"));
    EXPECT_EQ(L"-", TraceOf(PACKAGE_STREAMER30, L"USERINFO"));
}

TEST_F(RunSetupWithPackage, NotSilentShowsTheBasicInterface)
{
    {
        CCurrentDirectory inPackage(m_folder);
        RunSetup(L"", L"", &m_products, PACKAGE_STREAMER30.productCode, 0, CONSOLE_TOKEN_OBTAINABLE,
                 SETUP_NEW_INSTALL);
    }
    ASSERT_TRUE(PackageInstalled(PACKAGE_STREAMER30));
    EXPECT_EQ(L"3", TraceOf(PACKAGE_STREAMER30, L"UILevel"));  // /qb!
}

TEST_F(RunSetupWithPackage, MsiexecPlantedInThePackageFolderIsNotStarted)
{
    // Probe.exe records every start of itself in %TEMP%\probe-<pid>.txt.
    ASSERT_TRUE(::CopyFileW(BinPath(L"Probe.exe").c_str(), (m_folder + L"\\msiexec.exe").c_str(), FALSE));
    // Planted a second time without the extension, so that a start by either name would run the
    // probe.
    ASSERT_TRUE(::CopyFileW(BinPath(L"Probe.exe").c_str(), (m_folder + L"\\msiexec").c_str(), FALSE));
    // Must hold before the run: a record left from earlier would look like a start of the planted
    // file.
    ASSERT_TRUE(ProbeRecords().empty());
    {
        CCurrentDirectory inPackage(m_folder);
        RunSetup(L"", L"", &m_products, PACKAGE_STREAMER30.productCode, 1, CONSOLE_TOKEN_OBTAINABLE,
                 SETUP_NEW_INSTALL);
    }
    // Shows that an installer did run, so that the empty record list below is not simply the
    // result of nothing having been started.
    EXPECT_TRUE(PackageInstalled(PACKAGE_STREAMER30));
    EXPECT_TRUE(ProbeRecords().empty()) << "a planted msiexec ran";
}

TEST_F(RunSetupWithPackage, MissingPackageStillEndsWithInstallFinished)
{
    ::DeleteFileW((m_folder + L"\\setup.msi").c_str());
    {
        CCurrentDirectory inPackage(m_folder);
        RunSetup(L"", L"", &m_products, PACKAGE_STREAMER30.productCode, 1, CONSOLE_TOKEN_OBTAINABLE,
                 SETUP_NEW_INSTALL);
    }
    EXPECT_FALSE(PackageInstalled(PACKAGE_STREAMER30));
    // These are the same messages as after a successful install. They say that the installer has
    // ended, not that it succeeded.
    EXPECT_TRUE(LogHasInOrder({L"RunSetup start", L"RunSetup stop", L"Install finished"}));
}

// The log the outcome names is the one the command line named: the option's
// path, the default where that cannot be quoted, none without a folder.
TEST_F(RunSetupWithPackage, TheInstallersLogIsTheOneItsCommandLineNames)
{
    ::DeleteFileW((m_folder + L"\\setup.msi").c_str());
    // Differs from the path SetUp gave the product list, so the row fails if the option's path is
    // not the one used.
    const std::wstring own = m_folder + L"\\own log.txt";
    const std::wstring quoted = L"C:\\x\"TRANSFORMS=C:\\evil.mst\"";
    struct {
        const char* name;
        std::wstring optionPath;
        std::wstring logPath;
        std::wstring logLine;  // logged once; empty: none of the two
    } const rows[] = {
        {"the option's path", own, own, L""},
        {"a quotation mark in it", quoted, GetInstallerLogPath(), L"Invalid msi log path:" + quoted},
        {"no folder for it", L"", L"", L"No installer log: no folder for it could be made"},
    };
    // With setup.msi deleted, msiexec starts but installs nothing, so the rows need no uninstall
    // between them. Each one checks that the returned path and the logged command line agree.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ResetLog();
        m_products.m_strInstallLogPath = row.optionPath;
        SInstallResult result;
        {
            CCurrentDirectory inPackage(m_folder);
            result = RunSetup(L"", L"", &m_products, PACKAGE_STREAMER30.productCode, 1, CONSOLE_TOKEN_REFUSED,
                              SETUP_NEW_INSTALL);
        }
        // True although the package is missing: it tells that the installer process was started,
        // not how it ended.
        EXPECT_TRUE(result.started);
        EXPECT_EQ(row.logPath, result.logPath);
        std::wstring commandLine;
        for (const std::wstring& line : LogLines()) {
            // A match at position 0 means that the line begins with this prefix. If several lines
            // do, the last one is kept.
            if (line.rfind(L"Installer command line:", 0) == 0) {
                commandLine = line;
            }
        }
        if (row.logPath.empty()) {
            EXPECT_EQ(std::wstring::npos, commandLine.find(L"/l*v")) << ToUtf8(commandLine);
        } else {
            // Looks for the complete option with its quotes and the blank after it, so a path that
            // merely begins the same does not match.
            EXPECT_NE(std::wstring::npos, commandLine.find(L" /l*v \"" + row.logPath + L"\" ")) << ToUtf8(commandLine);
        }
        // Both elements must be of the same type for the loop to accept the braces, hence the
        // std::wstring written out for the second.
        for (const std::wstring& line :
             {L"Invalid msi log path:" + quoted, std::wstring(L"No installer log: no folder for it could be made")}) {
            // Both messages are counted in every row: the quoted path expects 1 and 0, the missing
            // folder 0 and 1, and the option's own path 0 for both.
            EXPECT_EQ(line == row.logLine ? 1 : 0, LogCount(line)) << ToUtf8(line);
        }
    }
}

// One run of RunSetup and whether it must take the special case. firstUsesMsi has an effect only
// with haveRecord, as no record is added otherwise.
struct SpecialCaseRow {
    const char* name;
    bool haveRecord;
    BOOL firstUsesMsi;
    int bSilent;
    ConsoleUserToken consoleToken;
    bool special;
};

TEST_F(RunSetupWithPackage, SpecialCaseOnlyForASilentRunOverAnInstallShieldProduct)
{
    // The first row meets every condition; each row after it changes just one of them, so a
    // failing row points to the condition that is no longer checked.
    const SpecialCaseRow rows[] = {
        {"silent over InstallShield", true, FALSE, 1, CONSOLE_TOKEN_OBTAINABLE, true},
        {"console token refused", true, FALSE, 1, CONSOLE_TOKEN_REFUSED, false},
        {"not silent", true, FALSE, 0, CONSOLE_TOKEN_OBTAINABLE, false},
        {"over Windows Installer", true, TRUE, 1, CONSOLE_TOKEN_OBTAINABLE, false},
        {"new install", false, FALSE, 1, CONSOLE_TOKEN_OBTAINABLE, false},
    };
    for (const auto& row : rows) {
        ResetLog();
        CProductInfoReg products;
        // The fresh list has no log path of its own, so it takes the one SetUp placed in the
        // package folder.
        products.m_strInstallLogPath = m_products.m_strInstallLogPath;
        if (row.haveRecord) {
            AddRecord(products, L"2.0.0.0", row.firstUsesMsi);
        }
        {
            CCurrentDirectory inPackage(m_folder);
            RunSetup(L"", L"", &products, PACKAGE_STREAMER30.productCode, row.bSilent, row.consoleToken,
                     SETUP_NEW_INSTALL);
        }
        // The package must be installed in every row: the special case changes how the installer
        // is started, not whether it is.
        EXPECT_TRUE(PackageInstalled(PACKAGE_STREAMER30)) << row.name;
        EXPECT_EQ(row.special, LogHas(L"RunSetup using special case")) << row.name;
        EXPECT_EQ(row.special, LogHas(L"Force Install service")) << row.name;
        if (row.special) {
            // The service message has to come after the end of the install, not merely somewhere
            // in the log.
            EXPECT_TRUE(LogHasInOrder({L"RunSetup start", L"RunSetup using special case", L"RunSetup stop",
                                       L"Install finished", L"Force Install service"}))
                << row.name;
        }
        RunAndWait(std::wstring(L"msiexec /x ") + PACKAGE_STREAMER30.productCode + L" /qn");
        // Fatal, because with the package still there the check for an installed package would
        // pass in the next row even if its installer did nothing.
        ASSERT_FALSE(PackageInstalled(PACKAGE_STREAMER30)) << row.name << ": the next row must start uninstalled";
    }
}

TEST_F(RunSetupWithPackage, SpecialCaseGivesTheInstallerTheLoggedOnUsersEnvironment)
{
    // The user's environment block is made from the user's profile and does
    // not inherit this program's own variables.
    ::SetEnvironmentVariableW(L"OLDSCAN_PROBE_VAR", L"from-parent");
    // What the probe reports for the variable tells which environment it was given: unset for the
    // user's own block, from-parent for one inherited from this program. Each control changes one
    // input of the first row, silence or the token.
    struct {
        const char* name;
        int bSilent;
        ConsoleUserToken consoleToken;
        bool special;
        const char* variable;
    } const rows[] = {
        {"special case", 1, CONSOLE_TOKEN_OBTAINABLE, true, "var=<unset>\n"},
        {"control: not silent", 0, CONSOLE_TOKEN_OBTAINABLE, false, "var=from-parent\n"},
        {"control: console token refused", 1, CONSOLE_TOKEN_REFUSED, false, "var=from-parent\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Records of earlier starts are deleted first, so that the single one expected below
        // belongs to this row.
        for (const std::wstring& old : ProbeRecords()) {
            ::DeleteFileW(old.c_str());
        }
        ResetLog();
        CProductInfoReg products;
        products.m_strInstallLogPath = m_products.m_strInstallLogPath;
        // The record is of the InstallShield kind in all the rows, so the controls miss the
        // special case only through their own changed input.
        AddRecord(products, L"2.0.0.0", FALSE);
        {
            CSystemMsiexecProbe probe;
            // Checked before RunSetup, since the row can tell nothing unless the probe is what
            // gets started.
            ASSERT_TRUE(probe.Swapped());
            CCurrentDirectory inPackage(m_folder);
            RunSetup(L"", L"", &products, PACKAGE_STREAMER30.productCode, row.bSilent, row.consoleToken,
                     SETUP_NEW_INSTALL);
        }
        EXPECT_EQ(row.special, LogHas(L"RunSetup using special case"));
        const std::vector<std::wstring> records = ProbeRecords();
        // Fatal, as the next check reads records[0], which does not exist in an empty list.
        ASSERT_EQ(1u, records.size()) << "the installer started once";
        EXPECT_NE(std::string::npos, ReadFileBytes(records[0]).find(row.variable)) << ReadFileBytes(records[0]);
    }
    ::SetEnvironmentVariableW(L"OLDSCAN_PROBE_VAR", nullptr);
}

// msiexec answering 1618: the prefix's own msiexec.exe is set aside (a rename
// keeps its hard link intact) and Probe.exe stands in for it; the extra
// properties carry its exit code.
class BusyInstaller : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLog();
        m_folder = MakePackageFolder(L"busy-installer", &PACKAGE_STREAMER30);
        m_msiexec.reset(new CSystemMsiexecProbe);
        // A fatal failure here keeps the test body from running, so no case counts starts of an
        // installer that is not the probe.
        ASSERT_TRUE(m_msiexec->Swapped());
        m_products.m_strInstallLogPath = m_folder + L"\\msiexec log.txt";
    }
    void TearDown() override { m_msiexec.reset(); }

    // The installer's starts since the last count.
    int Starts() const
    {
        // Counting also deletes the records, so two calls in a row give the number and then 0. A
        // call whose result is ignored serves to reset the count.
        const std::vector<std::wstring> records = ProbeRecords();
        for (const std::wstring& record : records) {
            ::DeleteFileW(record.c_str());
        }
        return static_cast<int>(records.size());
    }

    // The outcome code of the install that RunSetup reports.
    int Run(const std::wstring& probeArguments)
    {
        CCurrentDirectory inPackage(m_folder);
        const SInstallResult result =
            RunSetup(probeArguments, L"", &m_products, PACKAGE_STREAMER30.productCode, 1, CONSOLE_TOKEN_OBTAINABLE,
                     SETUP_NEW_INSTALL);
        CRunOutcome outcome;
        outcome.m_install = result;
        // The ending is set from whether the installer started, and the code is then read through
        // DescribeOutcome. The tests thus check the code after that translation and not only the
        // raw result.
        SetEnding(outcome, result.started ? ENDING_INSTALLER_EXITED : ENDING_INSTALLER_NOT_STARTED);
        return DescribeOutcome(outcome, false).code;
    }

    std::wstring m_folder;
    std::unique_ptr<CSystemMsiexecProbe> m_msiexec;
    CProductInfoReg m_products;
};

TEST_F(BusyInstaller, AnInstallerThatStaysBusyIsStartedThreeTimesMoreThenGivenUp)
{
    // Called for its deleting: records left from earlier would be added to the 4 expected below.
    Starts();
    const int code = Run(L"exit=1618");
    // The first start and three repeats make 4.
    EXPECT_EQ(4, Starts());
    // There is one "RunSetup stop" for each of the four starts, but a single "RunSetup start" and
    // a single "Install finished" around them all.
    EXPECT_TRUE(LogHasInOrder({L"RunSetup start", L"RunSetup stop",
                               L"The installer answered 1618 (another installation is running): start 1 of 3 again",
                               L"RunSetup stop",
                               L"The installer answered 1618 (another installation is running): start 2 of 3 again",
                               L"RunSetup stop",
                               L"The installer answered 1618 (another installation is running): start 3 of 3 again",
                               L"RunSetup stop", L"Install finished"}));
    // After the last repeat the installer's own answer is reported, not a code for having given
    // up.
    EXPECT_EQ(1618, code);
}

TEST_F(BusyInstaller, AnInstallerBusyOnceIsStartedAgainAndItsSecondAnswerCounts)
{
    Starts();
    // The probe gets this path with exitonce=. The file is deleted first, so that one left by an
    // earlier run cannot affect the first start.
    const std::wstring marker = TempFolder() + L"\\busy-once.txt";
    ::DeleteFileW(marker.c_str());
    const int code = Run(L"exit=1618 exitonce=" + marker);
    EXPECT_EQ(2, Starts());
    EXPECT_TRUE(LogHas(L"The installer answered 1618 (another installation is running): start 1 of 3 again"));
    EXPECT_FALSE(LogHas(L"The installer answered 1618 (another installation is running): start 2 of 3 again"));
    // The 0 of the second start replaces the 1618 of the first, so a repeat that succeeds leaves
    // no trace in the code.
    EXPECT_EQ(0, code);
    // Any other failure is not tried again.
    ResetLog();
    EXPECT_EQ(1603, Run(L"exit=1603"));
    // The count above removed its two records, so this 1 is the start that answered 1603.
    EXPECT_EQ(1, Starts());
}

}  // namespace
}  // namespace test
}  // namespace oldscan
