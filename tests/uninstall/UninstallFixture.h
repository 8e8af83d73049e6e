// Installed products for the uninstall tests: InstallShield uninstall entries
// that run the IsUninstaller fixture, and the trace it leaves.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "TestCodes.h"

namespace oldscan {

class CInstalledProduct;

namespace test {

// Registers the InstallShield uninstall entry of `code` (HKLM, 32-bit view)
// whose UninstallString runs build/bin/IsUninstaller.exe with its trace file
// `tracePath`, the entry, the code and the fixture `switches` (/child=, /keep,
// /crash, /kill). Returns the registered UninstallString, or empty.
std::wstring RegisterInstallShieldEntry(const std::wstring& code, const std::wstring& tracePath,
                                        const std::wstring& switches = std::wstring());

// The trace that the uninstaller (the fixture) of STREAMER_EDITION_CODE, the
// earlier InstallShield edition of the streamer that end-to-end tests replace, writes.
std::wstring StreamerEditionTrace();

// An earlier InstallShield edition of the streamer under the product key
// `regPath`: the identity values of the streamer's family (version 2.5.0.0)
// and its uninstall entry as RegisterInstallShieldEntry makes it. Returns the
// registered UninstallString, or empty.
std::wstring PutInstallShieldEdition(const std::wstring& regPath, const std::wstring& code,
                                     const std::wstring& tracePath, const std::wstring& switches = std::wstring());

// A Windows Installer form entry whose UninstallString is the fixture too, to
// see the command line built for it.
std::wstring RegisterMsiEntryRunningFixture(const std::wstring& code, const std::wstring& tracePath,
                                           const std::wstring& switches = std::wstring());

// What the fixture wrote: "name=value" lines in order, and the bytes of the
// response file it read.
class CUninstallerTrace {
public:
    explicit CUninstallerTrace(const std::wstring& tracePath);

    bool Exists() const { return m_exists; }
    bool Has(const std::string& name) const;
    // The first value of `name`; empty when missing.
    std::string Get(const std::string& name) const;
    std::wstring GetWide(const std::string& name) const;
    const std::string& Response() const { return m_response; }

private:
    bool m_exists = false;
    std::vector<std::pair<std::string, std::string>> m_lines;
    std::string m_response;
};

// An InstallShield response file naming `code`, as the package carries one.
std::string ResponseFileFor(const std::string& code);

// Whether the log of this prefix holds `message` as a message of its own.
bool LogHasMessage(const std::wstring& logPath, const std::wstring& message);
// Index of the first message equal to `message` at or after `from`; -1 if none.
int FindLogMessage(const std::vector<std::wstring>& messages, const std::wstring& message, int from = 0);

// Lets a fixture crash without Wine's crash dialog waiting for a click.
bool DisableCrashDialog();

// A package folder as the current directory, records prepared as the product
// model builds them, and the uninstall entries of those records removed again.
class CUninstallPackageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::wstring InPackage(const wchar_t* name) const { return m_package + L"\\" + name; }
    void Prepare(CInstalledProduct& record, const std::wstring& code, int updateStat = 4);
    // The fixture uninstaller's trace for `code`, deleted first.
    std::wstring TracePath(const std::wstring& code) const;
    // `record` prepared and registered as an InstallShield edition whose
    // uninstaller is the fixture; its trace path, empty when it could not be registered.
    std::wstring PrepareInstallShieldRecord(CInstalledProduct& record, const std::wstring& code);

    std::wstring m_package;
    std::vector<std::wstring> m_codes;
};

}  // namespace test
}  // namespace oldscan
