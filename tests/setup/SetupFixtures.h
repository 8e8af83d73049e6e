// Fixtures of the install-side tests: package folders holding one of the
// wixl-built setup.msi variants, the package's trace of the properties it
// received, the log, and registry keys removed again after each case.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scenario.h"
#include "TestSupport.h"
#include "product/ProductInfoReg.h"
#include "test/PackageCodes.h"

namespace oldscan {
namespace test {

// A fresh folder under %TEMP% with `package`'s msi as "setup.msi" (none when
// `package` is null).
std::wstring MakePackageFolder(const std::wstring& name, const TestPackage* package);

// Installs a variant directly with msiexec, as a fixture of an earlier install.
bool InstallPackage(const TestPackage& package);

// Removes every key the tests of this folder create, in both hives and views.
void ClearQuillonKeys();

// The messages in `expected` appear in the log in this order (others may lie
// between them). Gives a readable failure text.
::testing::AssertionResult LogHasInOrder(const std::vector<std::wstring>& expected);

// A package folder holding the streamer 3.0 package, the maker's keys
// cleared and the log emptied; afterwards every test package still installed
// is removed and the keys are cleared again.
class CPackageFolderTest : public ::testing::Test {
protected:
    CPackageFolderTest(const wchar_t* folderName, const wchar_t* installerLogName)
        : m_folderName(folderName), m_installerLogName(installerLogName)
    {
    }
    void SetUp() override;
    void TearDown() override;

    std::wstring m_folder;
    CProductInfoReg m_products;

private:
    std::wstring m_folderName;
    std::wstring m_installerLogName;
};

// Changes the current directory for the length of a scope: the launcher
// starts msiexec in the current directory, as the package folder is there.
class CCurrentDirectory {
public:
    explicit CCurrentDirectory(const std::wstring& folder);
    ~CCurrentDirectory();
    CCurrentDirectory(const CCurrentDirectory&) = delete;
    CCurrentDirectory& operator=(const CCurrentDirectory&) = delete;

private:
    std::wstring m_previous;
};

}  // namespace test
}  // namespace oldscan
