/*
 * Writes the registry keys and setup.ini files that the product tests start from, and reads back
 * the log the tested code leaves. A CRegistryFixture notes each key its methods create, with the
 * view, in m_created, and Clear deletes from that list on construction and destruction. Writes go
 * through Require, which reports a failure to gtest. The log functions work on the single file at
 * OldscanLogPath, so ResetLog has to run before the code whose messages are to be checked.
 */
#include "ProductFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Scenario.h"
#include "TestSupport.h"

namespace oldscan {
namespace test {

const wchar_t QUILLON_KEY[] = L"Software\\Quillon Inc.";
const wchar_t PLATFORMS_KEY[] = L"Software\\Quillon Inc.\\Quillon Software Updater\\Platforms";

const wchar_t PKG_PRODUCT[] = L"{11111111-AAAA-4AAA-8AAA-111111111111}";
const wchar_t PKG_UPGRADE[] = L"{22222222-BBBB-4BBB-8BBB-222222222222}";
const wchar_t PKG_ZUPNAME[] = L"QNAZ00";
const wchar_t PKG_ZUPPRODUCT[] = L"Streamer";

// A fixture that silently failed to be written would make "not found" pass.
static void Require(bool done, const std::wstring& what)
{
    if (!done) {
        // Not fatal: the test is marked as failed but runs on, so helpers that return a value can
        // use it too.
        ADD_FAILURE() << "fixture not written: " << ToUtf8(what);
    }
}

// Skips empty values, so AddProduct cannot create a value that exists but is empty;
// SetProductString can.
static void SetIfGiven(const std::wstring& path, const wchar_t* name, const std::wstring& value, REGSAM view)
{
    if (!value.empty()) {
        Require(RegSetString(HKEY_LOCAL_MACHINE, path, name, value, view), path + L"\\" + name);
    }
}

CRegistryFixture::CRegistryFixture()
{
    // m_created is still empty here, so this removes just the Quillon tree, which an interrupted
    // run may have left behind.
    Clear();
}

CRegistryFixture::~CRegistryFixture()
{
    Clear();
}

// Uninstall entries are removed through m_created. The last two calls drop the product tree in
// both views, including keys a test wrote there directly. A path may be listed twice or be gone
// already, so results are not checked.
void CRegistryFixture::Clear()
{
    for (const auto& created : m_created) {
        RegRemoveTree(HKEY_LOCAL_MACHINE, created.first, created.second);
    }
    m_created.clear();
    RegRemoveTree(HKEY_LOCAL_MACHINE, QUILLON_KEY, KEY_WOW64_32KEY);
    RegRemoveTree(HKEY_LOCAL_MACHINE, QUILLON_KEY, KEY_WOW64_64KEY);
}

void CRegistryFixture::AddProduct(const ProductKey& key, REGSAM view)
{
    const std::wstring path = std::wstring(QUILLON_KEY) + L"\\" + key.path;
    Require(RegCreate(HKEY_LOCAL_MACHINE, path, view), path);
    SetIfGiven(path, L"PRODUCTID", key.productId, view);
    SetIfGiven(path, L"UPGRADEID", key.upgradeId, view);
    SetIfGiven(path, L"ZUP_NAME", key.zupName, view);
    SetIfGiven(path, L"ZUP_PRODUCT", key.zupProduct, view);
    SetIfGiven(path, L"Version", key.version, view);
    m_created.emplace_back(path, view);
}

std::wstring UninstallEntryPath(UninstallForm form, const std::wstring& code)
{
    return form == UNINSTALL_INSTALLSHIELD ? InstallShieldEntryKey(code) : MsiEntryKey(code);
}

void CRegistryFixture::AddUninstallEntry(UninstallForm form, const std::wstring& code, const wchar_t* uninstallString,
                                         REGSAM view)
{
    const std::wstring path = UninstallEntryPath(form, code);
    Require(RegCreate(HKEY_LOCAL_MACHINE, path, view), path);
    Require(RegSetString(HKEY_LOCAL_MACHINE, path, L"DisplayName", L"Quillon fixture", view), path);
    // Null leaves the value out, while an empty string writes an empty value; the tests treat
    // these as different cases.
    if (uninstallString != nullptr) {
        Require(RegSetString(HKEY_LOCAL_MACHINE, path, L"UninstallString", uninstallString, view), path);
    }
    // The view is kept with the path because Clear must delete in the view the entry was written
    // to.
    m_created.emplace_back(path, view);
}

void CRegistryFixture::AddPlatformKey(const std::wstring& platform)
{
    const std::wstring path = std::wstring(PLATFORMS_KEY) + L"\\" + platform;
    Require(RegCreate(HKEY_LOCAL_MACHINE, path), path);
    m_created.emplace_back(path, KEY_WOW64_32KEY);
}

void CRegistryFixture::SetProductDword(const std::wstring& path, const std::wstring& name, DWORD value)
{
    const std::wstring key = std::wstring(QUILLON_KEY) + L"\\" + path;
    Require(RegSetDword(HKEY_LOCAL_MACHINE, key, name, value), key + L"\\" + name);
    m_created.emplace_back(key, KEY_WOW64_32KEY);
}

void CRegistryFixture::SetProductString(const std::wstring& path, const std::wstring& name, const std::wstring& value)
{
    const std::wstring key = std::wstring(QUILLON_KEY) + L"\\" + path;
    Require(RegSetString(HKEY_LOCAL_MACHINE, key, name, value), key + L"\\" + name);
    m_created.emplace_back(key, KEY_WOW64_32KEY);
}

std::wstring WriteSetupIni(const std::wstring& folder, const std::string& content)
{
    const std::wstring path = folder + L"\\setup.ini";
    Require(WriteTextFile(path, content), path);
    return path;
}

std::string PackageIni(const std::string& more)
{
    // `more` follows the [OLDSCAN] lines directly, so it must begin with its own section header
    // unless its lines are meant for that section.
    return "[OLDSCAN]\r\nPRODUCTID=" + ToUtf8(PKG_PRODUCT) + "\r\nUPGRADEID=" + ToUtf8(PKG_UPGRADE) +
           "\r\nZUPNAME=" + ToUtf8(PKG_ZUPNAME) + "\r\nZUPPRODUCT=" + ToUtf8(PKG_ZUPPRODUCT) + "\r\n" + more;
}

// Deletes the file. The result is ignored because there may be no log yet.
void ResetLog()
{
    ::DeleteFileW(OldscanLogPath().c_str());
}

std::vector<std::wstring> LogLines()
{
    return ReadLogMessages(OldscanLogPath());
}

// Compares whole messages, so a test must give the complete text; a part of a line counts as 0.
int LogCount(const std::wstring& message)
{
    const std::vector<std::wstring> lines = LogLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), message));
}

bool LogHas(const std::wstring& message)
{
    return LogCount(message) > 0;
}

}  // namespace test
}  // namespace oldscan
