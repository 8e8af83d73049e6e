#include <gtest/gtest.h>

#include "SetupFixtures.h"

#include "Scenario.h"
#include "TestSupport.h"

namespace oldscan {
namespace test {

const wchar_t QUILLON_ROOT[] = L"Software\\Quillon Inc.";
const wchar_t PLATFORMS_ROOT[] = L"Software\\Quillon Inc.\\Quillon Software Updater\\Platforms";
const wchar_t TRACE_ROOT[] = L"Software\\Quillon Test\\setup.msi";

std::wstring MakePackageFolder(const std::wstring& name, const TestPackage* package)
{
    const std::wstring folder = MakeScratchFolder(name);
    if (package != nullptr) {
        const std::wstring msi = BinPath(std::wstring(package->variant) + L".msi");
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
    return PackageInstalled(package);
}

std::wstring TraceOf(const TestPackage& package, const std::wstring& property)
{
    return RegGetString(HKEY_LOCAL_MACHINE, std::wstring(TRACE_ROOT) + L"\\" + package.variant, property);
}

bool PackageInstalled(const TestPackage& package)
{
    return TraceOf(package, L"ProductCode") == package.productCode;
}

std::wstring QuillonKey(const std::wstring& sub)
{
    return std::wstring(QUILLON_ROOT) + L"\\" + sub;
}

void ClearQuillonKeys()
{
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        RegRemoveTree(HKEY_LOCAL_MACHINE, QUILLON_ROOT, view);
        RegRemoveTree(HKEY_CURRENT_USER, QUILLON_ROOT, view);
    }
}

void ResetLog()
{
    ::DeleteFileW(OldscanLogPath().c_str());
}

std::vector<std::wstring> LogLines()
{
    return ReadLogMessages(OldscanLogPath());
}

bool LogHas(const std::wstring& message)
{
    for (const auto& line : LogLines()) {
        if (line == message) {
            return true;
        }
    }
    return false;
}

::testing::AssertionResult LogHasInOrder(const std::vector<std::wstring>& expected)
{
    return HoldsInOrder(LogLines(), expected);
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
