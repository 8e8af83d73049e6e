// Fixtures of the install-side tests: package folders holding one of the
// wixl-built setup.msi variants, the package's trace of the properties it
// received, the log, and registry keys removed again after each case.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test/PackageCodes.h"

namespace oldscan {
namespace test {

extern const wchar_t QUILLON_ROOT[];     // "Software\Quillon Inc."
extern const wchar_t PLATFORMS_ROOT[];   // the updater's platform keys
extern const wchar_t TRACE_ROOT[];       // "Software\Quillon Test\setup.msi"

// A fresh folder under %TEMP% with `package`'s msi as "setup.msi" (none when
// `package` is null).
std::wstring MakePackageFolder(const std::wstring& name, const TestPackage* package);

// Installs a variant directly with msiexec, as a fixture of an earlier install.
bool InstallPackage(const TestPackage& package);

// One property as the package recorded it: "-" absent, "-<value>" given, and
// an empty text when the package did not install at all.
std::wstring TraceOf(const TestPackage& package, const std::wstring& property);
bool PackageInstalled(const TestPackage& package);

// "Software\Quillon Inc.\<sub>".
std::wstring QuillonKey(const std::wstring& sub);

// Removes every key the tests of this folder create, in both hives and views.
void ClearQuillonKeys();

void ResetLog();
std::vector<std::wstring> LogLines();
bool LogHas(const std::wstring& message);
// The messages in `expected` appear in the log in this order (others may lie
// between them). Gives a readable failure text.
::testing::AssertionResult LogHasInOrder(const std::vector<std::wstring>& expected);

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
