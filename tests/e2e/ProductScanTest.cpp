// The release Oldscan.exe in a package folder: what it reads of setup.ini and
// of the installed products, and the update status it logs. One table; one
// ctest entry, and one prefix, per row.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "../product/ProductFixtures.h"
#include "Scenario.h"
#include "TestCodes.h"
#include "TestSupport.h"

using namespace oldscan::test;

namespace {

// Expected in the rows where nothing is registered under the second path. The legacy row starts
// its ordered check from this text, and LogFrom looks for an equal line, so it has to match the
// logged message in full.
const wchar_t NO_OLD_PATH[] = L"Init RegPath:Quillon Streamer Old has error, because have no Productcode or Upgrade code";

// Two registry paths, numbered from 0 to match REGKEYPATH_NUM=2; the second carries the extra ",1"
// flag. The text opens its own section, so it can be appended to any ini text that ends with a
// line break.
const std::string STREAMER_PATHS = "[OLDSCANREG]\r\nREGKEYPATH_NUM=2\r\nREGKEYPATH_0=Quillon Streamer\r\n"
                                   "REGKEYPATH_1=Quillon Streamer Old,1\r\n";

// One start of the program, and what must hold after it (the log is not
// emptied between the starts of a row, so counts add up).
struct ScanRun {
    std::wstring arguments;
    int answerButton = IDOK;  // pressed on every dialog that appears
    int dialogs = 0;          // how many appear
    // Totals since the row began, not since this start: a message logged once by each of two
    // starts is expected as 1 and then 2.
    std::vector<std::pair<std::wstring, int>> counts;  // messages and how often the log holds them
    const char* why = "";
};

struct ScanCase {
    // May be left empty; the registry fixture is then used as it was constructed.
    std::function<void(CRegistryFixture&)> installed;  // the registry before
    std::string setupIni;                              // beside the program; none when empty
    bool iniInCurrentFolder = false;                   // setup.ini only in the current folder
    std::vector<ScanRun> runs;
    bool nothingClassified = false;     // stopped before any product was read
    // These must be adjacent: an unexpected message between two of them fails the row, while
    // further messages after the last one are allowed.
    std::vector<std::wstring> inOrder;  // messages one after another, from the first of them
    std::vector<std::wstring> logged;   // messages the log holds
};

// Covers the common fields only; a row that needs counts or why sets them on the returned value.
ScanRun Run(const std::wstring& arguments, int answerButton = IDOK, int dialogs = 0)
{
    ScanRun run;
    run.arguments = arguments;
    run.answerButton = answerButton;
    run.dialogs = dialogs;
    return run;
}

// The messages of the log from the first equal to `from`, in order.
std::vector<std::wstring> LogFrom(const std::wstring& from)
{
    const std::vector<std::wstring> lines = LogLines();
    // When no line equals `from`, both iterators are the end and the result is empty, which the
    // size check in RunScan then reports.
    return std::vector<std::wstring>(std::find(lines.begin(), lines.end(), from), lines.end());
}

void ExpectNothingClassified()
{
    // Exactly one failure message is expected for the whole row, so this check suits rows with a
    // single start.
    EXPECT_EQ(1, LogCount(L"Read ini failed"));
    for (const std::wstring& line : LogLines()) {
        // Position 0 means the line begins with this text; npos or a later position passes.
        EXPECT_NE(0u, line.find(L"strProductCode:")) << "classified without a package description";
        EXPECT_NE(L"DoNewInstall", line);
    }
}

DWORD StartOnce(const ScanCase& c, const std::wstring& programFolder, const std::wstring& currentFolder,
                const ScanRun& run)
{
    // RunOldscanIn takes only one folder, so a row that needs the program and the current folder
    // apart goes through the copy below.
    if (!c.iniInCurrentFolder) {
        return RunOldscanIn(programFolder, run.arguments);
    }
    const std::wstring program = programFolder + L"\\Oldscan.exe";
    // FALSE lets the copy replace an existing file, so a row with several starts can pass here
    // again. EXPECT is used because ASSERT macros need a function that returns void.
    EXPECT_TRUE(::CopyFileW(BinPath(L"Oldscan.exe").c_str(), program.c_str(), FALSE));
    return RunAndWait(L"\"" + program + L"\" " + run.arguments, currentFolder);
}

void RunScan(const ScanCase& c)
{
    // Declared first so that it outlives every start and check in this function.
    CRegistryFixture registry;
    // Calling an empty std::function would throw std::bad_function_call.
    if (c.installed) {
        c.installed(registry);
    }
    const std::wstring programFolder = MakeScratchFolder(L"package");
    const std::wstring currentFolder = MakeScratchFolder(L"current");
    if (!c.setupIni.empty()) {
        const std::wstring iniFolder = c.iniInCurrentFolder ? currentFolder : programFolder;
        ASSERT_TRUE(FileExists(WriteSetupIni(iniFolder, c.setupIni)));
    }
    // Emptied once, after the setup and before the first start; moving this into the loop would
    // break the cumulative counts.
    ResetLog();
    for (const ScanRun& run : c.runs) {
        SCOPED_TRACE(ToUtf8(run.arguments));
        // A new answerer for each start makes its count begin again, and it must exist before the
        // program can show a dialog.
        CDialogAnswerer answerer(run.answerButton);
        // Exit code 0 is expected in every row, including those that stop with an error dialog.
        EXPECT_EQ(0u, StartOnce(c, programFolder, currentFolder, run));
        EXPECT_EQ(run.dialogs, answerer.AnsweredCount()) << run.why;
        for (const auto& count : run.counts) {
            EXPECT_EQ(count.second, LogCount(count.first)) << ToUtf8(count.first);
        }
    }
    if (c.nothingClassified) {
        ExpectNothingClassified();
    }
    if (!c.inOrder.empty()) {
        const std::vector<std::wstring> lines = LogFrom(c.inOrder.front());
        // Guards the iterator arithmetic below: with five expected messages and only three lines
        // left, begin() + 5 would run past the end. The whole log is printed instead.
        ASSERT_GE(lines.size(), c.inOrder.size()) << DescribeLines(LogLines());
        EXPECT_EQ(c.inOrder, std::vector<std::wstring>(lines.begin(), lines.begin() + c.inOrder.size()));
    }
    for (const std::wstring& message : c.logged) {
        EXPECT_TRUE(LogHas(message)) << ToUtf8(message) << "\n" << DescribeLines(LogLines());
    }
}

// --- setup.ini that does not describe the package: dialog 109 (one button, id 2) ---

ScanCase MissingSetupIni()
{
    ScanCase c;
    c.runs = {Run(L"-S", IDCANCEL, 1)};
    c.nothingClassified = true;
    return c;
}

ScanCase SetupIniWithoutZupProduct()
{
    ScanCase c;
    // The registry paths are present, so the stop cannot be blamed on them.
    c.setupIni = "[OLDSCAN]\r\nPRODUCTID={P}\r\nUPGRADEID={U}\r\nZUPNAME=QNAZ00\r\n" + STREAMER_PATHS;
    c.runs = {Run(L"", IDCANCEL, 1)};
    c.nothingClassified = true;
    return c;
}

ScanCase SetupIniOnlyInTheCurrentFolder()
{
    ScanCase c;
    // The same text lets other rows get as far as an update status, so only its location can cause
    // the stop here.
    c.setupIni = PackageIni(STREAMER_PATHS);
    c.iniInCurrentFolder = true;
    c.runs = {Run(L"-S", IDCANCEL, 1)};
    c.nothingClassified = true;
    return c;
}

// --- the installed products and the update status ------------------------------------

ScanCase NoInstalledProduct()
{
    ScanCase c;
    c.setupIni = PackageIni(STREAMER_PATHS);
    c.runs = {Run(L"-S")};
    // An untouched registry gives size 0, then status 0, and the new install follows directly.
    c.inOrder = {std::wstring(L"strProductCode:") + PKG_PRODUCT + L", strUpgradeCode:" + PKG_UPGRADE,
                 L"CurrentInstallProduct size:0",
                 std::wstring(L"install product code:") + PKG_PRODUCT + L", upgrade code:" + PKG_UPGRADE,
                 L"update status:0", L"DoNewInstall"};
    return c;
}

ScanCase SameProductUnderWindowsInstaller()
{
    const std::wstring uninstall = std::wstring(L"MsiExec.exe /X") + PKG_PRODUCT;
    ScanCase c;
    // Captured by value because RunScan calls the lambda after this function has returned; a
    // reference would dangle.
    c.installed = [uninstall](CRegistryFixture& registry) {
        // Product code, upgrade code and both zup values equal the package's own, which leads to
        // status 2.
        registry.AddProduct({L"Quillon Streamer", PKG_PRODUCT, PKG_UPGRADE, PKG_ZUPNAME, PKG_ZUPPRODUCT, L"2.0.0.0"});
        registry.AddUninstallEntry(UNINSTALL_MSI, PKG_PRODUCT, uninstall.c_str());
    };
    c.setupIni = PackageIni(STREAMER_PATHS);
    c.runs = {Run(L"-S")};
    c.inOrder = {std::wstring(L"Last installed ProductID:") + PKG_PRODUCT + L" in path:Quillon Streamer",
                 std::wstring(L"Last installed UpgradeID:") + PKG_UPGRADE + L" in path:Quillon Streamer",
                 L"READ msi UninstallString:" + uninstall};
    c.logged = {NO_OLD_PATH, L"No old ver exist", L"CurrentInstallProduct size:1", L"update status:2"};
    return c;
}

// Dialog 121 has one button, id 2, and shows even in a silent run.
ScanCase NewerInstalledVersion()
{
    ScanCase c;
    c.installed = [](CRegistryFixture& registry) {
        // Shares the package's upgrade code but not its product code, and the high version makes
        // the installed one the newer: status 4.
        registry.AddProduct({L"Quillon Streamer", OTHER_PRODUCT_CODE, PKG_UPGRADE, L"", L"", L"99.0.0.0"});
        registry.AddUninstallEntry(UNINSTALL_INSTALLSHIELD, OTHER_PRODUCT_CODE, L"C:\\nowhere\\uninst.exe");
    };
    c.setupIni = PackageIni(STREAMER_PATHS);
    c.runs = {Run(L"-S", IDCANCEL, 1)};
    c.logged = {L"READ InstallShield UninstallString:C:\\nowhere\\uninst.exe", L"update status:4"};
    return c;
}

// Dialog 118 only where someone can answer it; refused there.
ScanCase TwoProductsWithoutServerMode()
{
    ScanCase c;
    c.installed = [](CRegistryFixture& registry) {
        // The unflagged path holds foreign codes and the flagged one the package's own, so both
        // are counted and the size is 2.
        registry.AddProduct({L"Quillon Streamer", OTHER_PRODUCT_CODE, OTHER_UPGRADE_CODE, L"", L"", L"1.0.0.0"});
        registry.AddProduct({L"Quillon Streamer Old", PKG_PRODUCT, PKG_UPGRADE, L"", L"", L"1.0.0.0"});
    };
    c.setupIni = PackageIni(STREAMER_PATHS);
    ScanRun silent = Run(L"-S", IDCANCEL, 0);
    silent.counts = {{L"update status:132", 1}};
    silent.why = "dialog 118 is not shown in a silent run";
    ScanRun asked = Run(L"", IDCANCEL, 1);
    asked.counts = {{L"update status:132", 2}};
    asked.why = "dialog 118, refused";
    // The order matters: the silent start logs 132 once, and the asked start brings the total to
    // 2. Swapped, both counts would fail.
    c.runs = {silent, asked};
    c.logged = {L"CurrentInstallProduct size:2"};
    return c;
}

ScanCase LegacyEditionForAnEmptyFlaggedPath()
{
    ScanCase c;
    c.installed = [](CRegistryFixture& registry) {
        // Only an uninstall entry is added, with no product under either path. The flagged path
        // therefore logs its error, the 120 edition is read in its place, and the size becomes 1
        // with status 1.
        registry.AddUninstallEntry(UNINSTALL_INSTALLSHIELD, LEGACY_120_CODE, L"C:\\nowhere\\uninst.exe");
    };
    c.setupIni = PackageIni(STREAMER_PATHS);
    c.runs = {Run(L"-S")};
    c.inOrder = {NO_OLD_PATH, L"Read old ver 120", L"READ InstallShield UninstallString:C:\\nowhere\\uninst.exe"};
    c.logged = {L"CurrentInstallProduct size:1", L"update status:1"};
    return c;
}

}  // namespace

// Each row is built inside its own test body, so an ASSERT that leaves RunScan early ends that row
// alone.
TEST(ProductScan, MissingSetupIniStopsWithTheErrorDialogEvenWhenSilent) { RunScan(MissingSetupIni()); }
TEST(ProductScan, SetupIniWithoutZupProductStopsWithTheErrorDialog) { RunScan(SetupIniWithoutZupProduct()); }
TEST(ProductScan, SetupIniIsReadBesideTheProgramNotInTheCurrentFolder) { RunScan(SetupIniOnlyInTheCurrentFolder()); }
TEST(ProductScan, NoInstalledProductIsANewInstall) { RunScan(NoInstalledProduct()); }
TEST(ProductScan, SameProductUnderWindowsInstallerIsAMinorUpgrade) { RunScan(SameProductUnderWindowsInstaller()); }
TEST(ProductScan, NewerInstalledVersionShowsItsNoticeEvenWhenSilent) { RunScan(NewerInstalledVersion()); }
TEST(ProductScan, TwoProductsWithoutServerModeValueLog132AndAskOnlyWhenNotSilent)
{
    RunScan(TwoProductsWithoutServerMode());
}
TEST(ProductScan, LegacyEditionStandsInForAnEmptyFlaggedPath) { RunScan(LegacyEditionForAnEmptyFlaggedPath()); }
