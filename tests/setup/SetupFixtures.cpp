/*
 * Sets up and clears the folders, installed packages and registry keys that the install-side cases
 * start from. SetUp empties the keys and the log before it makes the package folder, then points
 * the product list's installer log into that folder. TearDown uninstalls through msiexec before it
 * deletes keys, and skips packages that are not installed.
 */
#include <gtest/gtest.h>

#include "SetupFixtures.h"

#include "Scenario.h"
#include "TestSupport.h"

namespace oldscan {
namespace test {


std::wstring MakePackageFolder(const std::wstring& name, const TestPackage* package)
{
    const std::wstring folder = MakeScratchFolder(name);
    if (package != nullptr) {
        const std::wstring msi = BinPath(std::wstring(package->variant) + L".msi");
        // A failed copy is recorded as a non-fatal failure, so the caller still gets the folder's
        // path and runs on without a package.
        if (!::CopyFileW(msi.c_str(), (folder + L"\\setup.msi").c_str(), FALSE)) {
            ADD_FAILURE() << "no package copied into " << ToUtf8(folder);
        }
    }
    return folder;
}

bool InstallPackage(const TestPackage& package)
{
    const std::wstring msi = BinPath(std::wstring(package.variant) + L".msi");
    RunAndWait(L"msiexec /i \"" + msi + L"\" /qn");
    // The answer comes from the installed state afterwards; what RunAndWait returns for msiexec is
    // not looked at.
    return PackageInstalled(package);
}

void ClearQuillonKeys()
{
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        RegRemoveTree(HKEY_LOCAL_MACHINE, QUILLON_KEY, view);
        RegRemoveTree(HKEY_CURRENT_USER, QUILLON_KEY, view);
    }
}

::testing::AssertionResult LogHasInOrder(const std::vector<std::wstring>& expected)
{
    return HoldsInOrder(LogLines(), expected);
}

void CPackageFolderTest::SetUp()
{
    ClearQuillonKeys();
    ResetLog();
    m_folder = MakePackageFolder(m_folderName, &PACKAGE_STREAMER30);
    m_products.m_strInstallLogPath = m_folder + L"\\" + m_installerLogName;
}

void CPackageFolderTest::TearDown()
{
    for (const TestPackage* p : {&PACKAGE_STREAMER20, &PACKAGE_STREAMER29, &PACKAGE_STREAMER30, &PACKAGE_LITE10}) {
        if (PackageInstalled(*p)) {
            RunAndWait(std::wstring(L"msiexec /x ") + p->productCode + L" /qn");
        }
    }
    RegRemoveTree(HKEY_LOCAL_MACHINE, PACKAGE_TEST_KEY);
    ClearQuillonKeys();
}

CCurrentDirectory::CCurrentDirectory(const std::wstring& folder)
{
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    m_previous = previous;
    ::SetCurrentDirectoryW(folder.c_str());
}

CCurrentDirectory::~CCurrentDirectory()
{
    ::SetCurrentDirectoryW(m_previous.c_str());
}

}  // namespace test
}  // namespace oldscan
