// A plan's registry and files against Wine's real ones: reads go through,
// changes stay in the overlay and later reads see them, the real registry and
// files are never touched, and each change held back is logged once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scenario.h"
#include "TestSupport.h"
#include "system/Log.h"
#include "system/Folders.h"
#include "system/MsiDatabase.h"
#include "system/PlanFileSystem.h"
#include "system/PlanProcesses.h"
#include "system/PlanRegistry.h"
#include "system/ProgramPath.h"
#include "system/Registry.h"
#include "system/Text.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

const wchar_t kBase[] = L"Software\\OldscanPlanTest";

// The plan's registry installed for the test's length, over a small real tree.
class PlanRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegRemoveTree(HKEY_LOCAL_MACHINE, kBase);
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, Key(L"Product"), L"Name", L"real"));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, Key(L"Product\\Peers"), L"office", L"10.0.0.7"));
        ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, Key(L"Other"), L"Name", L"other"));
        ::DeleteFileW(OldscanLogPath().c_str());
        InstallRegistryBackend(&m_plan);
        m_registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    }
    void TearDown() override
    {
        InstallRegistryBackend(nullptr);
        EXPECT_EQ(L"real", RegGetString(HKEY_LOCAL_MACHINE, Key(L"Product"), L"Name")) << "the real key changed";
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, Key(L"Product\\Peers")));
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, Key(L"Product_bak")));
        RegRemoveTree(HKEY_LOCAL_MACHINE, kBase);
    }
    static std::wstring Key(const std::wstring& sub) { return std::wstring(kBase) + L"\\" + sub; }
    std::wstring Read(const std::wstring& sub, const wchar_t* name)
    {
        CRegistry registry;
        registry.m_hRootKey = HKEY_LOCAL_MACHINE;
        return registry.SetKey(Key(sub), FALSE) ? registry.ReadString(name) : L"(no key)";
    }
    std::vector<std::wstring> SubKeys(const std::wstring& sub)
    {
        CRegistry registry;
        registry.m_hRootKey = HKEY_LOCAL_MACHINE;
        std::vector<std::wstring> names;
        if (registry.SetKey(Key(sub), FALSE)) {
            for (int i = 0; i < registry.GetSubKeyCount(); ++i) {
                std::wstring name;
                registry.EnumSubKey(i, name);
                names.push_back(name);
            }
        }
        return names;
    }
    CPlanRegistry m_plan{RealRegistryBackend()};
    CRegistry m_registry;
};

}  // namespace

TEST_F(PlanRegistryTest, ReadsGoThroughAndWritesStayInTheOverlay)
{
    EXPECT_EQ(L"real", Read(L"Product", L"Name"));
    ASSERT_TRUE(m_registry.SetKey(Key(L"Product"), FALSE));
    EXPECT_TRUE(m_registry.WriteDword(L"ConsumerUpgrade", 1));
    EXPECT_EQ(1u, m_registry.ReadDword(L"ConsumerUpgrade", 0));
    EXPECT_EQ(2, m_registry.GetValueCount());
    EXPECT_TRUE(m_registry.DeleteValue(L"Name"));
    EXPECT_FALSE(m_registry.ValueExists(L"Name"));
    EXPECT_EQ(1, m_registry.GetValueCount());
    EXPECT_EQ((std::vector<std::wstring>{L"would set HKLM\\" + Key(L"Product") + L": ConsumerUpgrade=1",
                                         L"would delete HKLM\\" + Key(L"Product") + L": Name"}),
              ReadLogMessages(OldscanLogPath()));
}

TEST_F(PlanRegistryTest, ADeletedKeyIsGoneWithEverythingBelowIt)
{
    EXPECT_TRUE(m_registry.DeleteKey(Key(L"Product")));
    EXPECT_FALSE(m_registry.KeyExists(Key(L"Product")));
    EXPECT_FALSE(m_registry.KeyExists(Key(L"Product\\Peers")));
    EXPECT_EQ(std::vector<std::wstring>{L"Other"}, SubKeys(L""));
    // Created again, it holds nothing of what was there.
    ASSERT_TRUE(m_registry.SetKey(Key(L"Product"), TRUE));
    EXPECT_TRUE(m_registry.KeyExists(Key(L"Product")));
    EXPECT_EQ(L"", m_registry.ReadString(L"Name"));
    EXPECT_TRUE(SubKeys(L"Product").empty());
    EXPECT_TRUE(m_registry.DeleteKey(Key(L"Missing"))) << "nothing to delete is no failure";
    EXPECT_EQ(std::vector<std::wstring>{L"would delete HKLM\\" + Key(L"Product")}, ReadLogMessages(OldscanLogPath()));
}

TEST_F(PlanRegistryTest, ACopyTakesTheOverlaysValuesAndSubkeys)
{
    ASSERT_TRUE(m_registry.SetKey(Key(L"Product"), FALSE));
    ASSERT_TRUE(m_registry.WriteDword(L"Mode", 3));
    ASSERT_TRUE(CRegistry::CopyKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, Key(L"Product"), Key(L"Product_bak")));
    EXPECT_EQ(L"real", Read(L"Product_bak", L"Name"));
    EXPECT_EQ(L"10.0.0.7", Read(L"Product_bak\\Peers", L"office"));
    ASSERT_TRUE(m_registry.SetKey(Key(L"Product_bak"), FALSE));
    EXPECT_EQ(3u, m_registry.ReadDword(L"Mode", 0));
    // Merged into a key that exists, as SHCopyKeyW does.
    ASSERT_TRUE(CRegistry::CopyKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, Key(L"Other"), Key(L"Product_bak")));
    EXPECT_EQ(L"other", Read(L"Product_bak", L"Name"));
    EXPECT_EQ(L"10.0.0.7", Read(L"Product_bak\\Peers", L"office"));
    EXPECT_EQ(std::vector<std::wstring>{L"Peers"}, SubKeys(L"Product_bak"));
    EXPECT_EQ((std::vector<std::wstring>{L"Other", L"Product", L"Product_bak"}), SubKeys(L""));
}

// The run's own record is named once, when it is written, with the values it
// holds; its later changes and its removal are bookkeeping, not named again.
// A real key deleted before it is held is named as any deletion is.
TEST_F(PlanRegistryTest, TheRunsOwnRecordIsNamedOnceWithItsValues)
{
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, Key(L"Product_run"), L"RegPath", L"an earlier run's"));
    EXPECT_TRUE(m_registry.DeleteKey(Key(L"Product_run")));
    ASSERT_TRUE(m_registry.SetKey(Key(L"Product_run"), TRUE));
    m_registry.HoldAsRunRecord();
    ASSERT_TRUE(m_registry.WriteString(L"RegPath", L"Product"));
    ASSERT_TRUE(m_registry.WriteDword(L"CloudEnable", 1));
    ASSERT_TRUE(m_registry.WriteDword(L"Phase", 1));
    m_registry.NameAsRunRecord(L"recovery record");
    ASSERT_TRUE(m_registry.WriteDword(L"Phase", 2));
    EXPECT_EQ(2u, m_registry.ReadDword(L"Phase", 0)) << "held, the record still changes in the overlay";
    // Written again with more values, as the carry-over does: still one line.
    ASSERT_TRUE(m_registry.WriteDword(L"NeverRemindMe", 1));
    m_registry.NameAsRunRecord(L"recovery record");
    ASSERT_TRUE(m_registry.DeleteValue(L"CloudEnable"));
    EXPECT_TRUE(m_registry.DeleteKey(Key(L"Product_run")));
    EXPECT_FALSE(m_registry.KeyExists(Key(L"Product_run")));
    // Another key is named as before the record was held.
    ASSERT_TRUE(m_registry.SetKey(Key(L"Product"), FALSE));
    ASSERT_TRUE(m_registry.WriteDword(L"Phase", 3));
    EXPECT_EQ((std::vector<std::wstring>{
                  L"would delete HKLM\\" + Key(L"Product_run"),
                  L"would keep the recovery record HKLM\\" + Key(L"Product_run") + L" (3 values) until the run ends",
                  L"would set HKLM\\" + Key(L"Product") + L": Phase=3"}),
              ReadLogMessages(OldscanLogPath()));
    EXPECT_EQ(L"an earlier run's", RegGetString(HKEY_LOCAL_MACHINE, Key(L"Product_run"), L"RegPath"))
        << "the real record is untouched";
}

TEST(PlanFileSystem, MovesWritesAndDeletesStayInTheOverlay)
{
    const std::wstring folder = TempFolder() + L"\\plan-files";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\uninst.iss";
    const std::wstring backup = folder + L"\\uninst.bak";
    ASSERT_TRUE(WriteTextFile(file, "package"));
    ::DeleteFileW(backup.c_str());
    ::DeleteFileW(OldscanLogPath().c_str());
    CPlanFileSystem plan(RealFileSystem());
    InstallFileSystem(&plan);

    EXPECT_TRUE(FileSystem().Move(file, backup));
    EXPECT_FALSE(PathExists(file));
    EXPECT_FALSE(FileSystem().Move(file, backup)) << "nothing left to move";
    EXPECT_FALSE(FileSystem().Move(backup, folder + L"\\..\\plan-files\\uninst.bak"));
    std::string bytes;
    EXPECT_EQ(FILE_OP_DONE, FileSystem().Read(backup, bytes, 100));
    EXPECT_EQ("package", bytes);
    EXPECT_EQ(FILE_OP_DONE, FileSystem().Write(file, "rewritten"));
    EXPECT_EQ(FILE_OP_DONE, FileSystem().Read(file, bytes, 100));
    EXPECT_EQ("rewritten", bytes);
    EXPECT_EQ(FILE_OP_INCOMPLETE, FileSystem().Read(file, bytes, 4));
    EXPECT_TRUE(FileSystem().Delete(file));
    EXPECT_EQ(FILE_OP_NOT_OPENED, FileSystem().Read(file, bytes, 100));
    InstallFileSystem(nullptr);

    EXPECT_EQ("package", ReadFileBytes(file)) << "the real file was touched";
    EXPECT_FALSE(FileExists(backup));
    EXPECT_EQ((std::vector<std::wstring>{L"would move " + file + L" to " + backup,
                                         L"would write " + file + L" (9 bytes)", L"would delete " + file}),
              ReadLogMessages(OldscanLogPath()));
}

// Starts `commandLine` as the run does: found once, then handed over.
static std::unique_ptr<IStartedProcess> StartPlanned(CPlanProcesses& processes, const std::wstring& commandLine,
                                                     const ExpectedWork& work = ExpectedWork())
{
    return processes.Start(ResolveProgramCommand(commandLine), TempFolder(), SW_HIDE, PROCESS_OWN_ENVIRONMENT,
                           std::wstring(), work);
}

// A program that is not on disk starts in a plan once an earlier planned
// program (an install) would have put it in place, whatever its spelling.
TEST(PlanProcesses, AProgramAPlannedInstallPutsInPlaceStarts)
{
    CPlanRegistry registry(RealRegistryBackend());
    CPlanProcesses processes(registry);
    const std::wstring service = L"C:\\Quillon Nowhere\\Server\\VXService.exe";
    EXPECT_EQ(nullptr, StartPlanned(processes, L"\"" + service + L"\" -i"));
    SExpectedWork install;
    install.createdFiles = {service};
    ASSERT_NE(nullptr, StartPlanned(processes, L"msiexec.exe /i setup.msi", [&install] { return install; }));
    EXPECT_NE(nullptr, StartPlanned(processes, L"\"C:\\quillon nowhere\\Server\\vxservice.exe\" -i"));
    EXPECT_EQ(nullptr, StartPlanned(processes, L"\"C:\\Quillon Nowhere\\Server\\VXServiceB.exe\" -i"));
}

// After a planned install that puts files where only it knows, a program
// that is not on disk is not foreseen to fail: the plan says what it cannot
// know. Before such an install, and for a command that names no program, it fails.
TEST(PlanProcesses, AProgramBelowAFolderOnlyTheInstallKnowsIsNotForeseenToFail)
{
    ::DeleteFileW(OldscanLogPath().c_str());
    CPlanRegistry registry(RealRegistryBackend());
    CPlanProcesses processes(registry);
    const std::wstring tool = L"C:\\Quillon Nowhere\\Tool.exe";
    EXPECT_EQ(nullptr, StartPlanned(processes, L"\"" + tool + L"\" -g"));
    SExpectedWork install;
    install.unknownFolders = {L"AppDataFolder", L"TARGETDIR"};
    ASSERT_NE(nullptr, StartPlanned(processes, L"msiexec.exe /i setup.msi", [&install] { return install; }));
    EXPECT_NE(nullptr, StartPlanned(processes, L"\"" + tool + L"\" -g"));
    EXPECT_EQ(nullptr, StartPlanned(processes, L""));
    const std::vector<std::wstring> log = ReadLogMessages(OldscanLogPath());
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(L"would start \"" + tool + L"\" -g, in " + TempFolder() +
                  L" (if a planned install puts it there: the plan cannot know where it puts what it installs "
                  L"below AppDataFolder, TARGETDIR)",
              log[1]);
}

// The files are known below a folder the package fixes and below the
// standard folders as a machine install resolves them; the install location
// too, when the install sets it from such a folder.
TEST(PackageFiles, BelowAFolderThePackageFixesOrAStandardFolder)
{
    const std::wstring server = L"C:\\Quillon Service\\Quillon Streamer\\Server\\";
    const SPackageLayout fixed = ReadPackageLayout(BinPath(L"streamer30service.msi"));
    EXPECT_EQ((std::vector<std::wstring>{server + L"version.txt", server + L"VXService.exe",
                                         server + L"VXSelfSignCertUtil.exe"}),
              fixed.files);
    EXPECT_EQ(L"C:\\Quillon Service\\Quillon Streamer\\", fixed.installLocation);
    EXPECT_TRUE(fixed.unknownFolders.empty());

    const std::wstring programFiles = L"C:\\Program Files (x86)\\Quillon Inc\\Quillon Streamer\\";
    const SPackageLayout standard = ReadPackageLayout(BinPath(L"streamer30pfservice.msi"));
    EXPECT_EQ((std::vector<std::wstring>{programFiles + L"Server\\version.txt", programFiles + L"Server\\VXService.exe",
                                         programFiles + L"Server\\VXSelfSignCertUtil.exe"}),
              standard.files);
    EXPECT_EQ(programFiles, standard.installLocation);
    EXPECT_TRUE(standard.unknownFolders.empty());
    EXPECT_EQ(std::vector<std::wstring>{programFiles + L"Server\\version.txt"},
              ReadPackageFiles(BinPath(L"streamer30.msi")));

    const SPackageLayout missing = ReadPackageLayout(BinPath(L"no-such-package.msi"));
    EXPECT_TRUE(missing.files.empty());
    EXPECT_TRUE(missing.installLocation.empty());
}

// A machine install's folders are the system's; the installing user's own
// are known only to the install.
TEST(PackageFiles, StandardFoldersOfAMachineInstall)
{
    struct Case {
        const wchar_t* name;
        StandardFolder kind;
        const wchar_t* path;
    } const cases[] = {
        {L"ProgramFilesFolder", STANDARD_FOLDER_KNOWN, L"C:\\Program Files (x86)"},
        {L"CommonFilesFolder", STANDARD_FOLDER_KNOWN, L"C:\\Program Files (x86)\\Common Files"},
        {L"SystemFolder", STANDARD_FOLDER_KNOWN, L"C:\\windows\\syswow64"},
        {L"ProgramMenuFolder", STANDARD_FOLDER_KNOWN, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
        {L"AppDataFolder", STANDARD_FOLDER_UNKNOWN, L""},
        {L"LocalAppDataFolder", STANDARD_FOLDER_UNKNOWN, L""},
        {L"INSTALLDIR", NOT_A_STANDARD_FOLDER, L""},
        {L"programfilesfolder", NOT_A_STANDARD_FOLDER, L""},
    };
    for (const Case& c : cases) {
        std::wstring path = L"(unset)";
        EXPECT_EQ(c.kind, ResolveStandardFolder(c.name, &path)) << ToUtf8(c.name);
        EXPECT_EQ(ToUtf8(ToLower(c.path)), ToUtf8(ToLower(path))) << ToUtf8(c.name);
    }
}

TEST(FullPath, OnlyPathsIndependentOfTheCurrentDirectoryOrDrive)
{
    struct Case {
        const wchar_t* path;
        bool full;
    } cases[] = {
        {L"C:\\Program Files\\x.exe", true}, {L"c:/x", true},        {L"\\\\server\\share\\x", true},
        {L"//server/share", true},          {L"\\\\?\\C:\\x", true}, {L"C:", false},
        {L"C:x.exe", false},                {L"\\x.exe", false},     {L"x\\y.exe", false},
        {L"\\\\\\x", false},                {L"1:\\x", false},       {L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.full, IsFullPath(c.path)) << ToUtf8(c.path);
    }
}
