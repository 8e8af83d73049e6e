// Helpers of the forced-removal tests: the log lines of the forced work, the
// trace the streamer-side fixtures write, and the fixture layout of an
// installed server edition. They use the Win32 API and the test support
// directly, never the code under test.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace oldscan {
namespace test {

// Deletes the run log and the fixture trace.
void ClearLogAndTrace();

// Messages of the forced work, without the "[ForceUinst] " prefix, in order.
std::vector<std::wstring> ForceMessages();
// Every log message, in order.
std::vector<std::wstring> AllLogMessages();
// Index of the first message equal to `text` at or after `from`; -1 if none.
int FindMessage(const std::vector<std::wstring>& messages, const std::wstring& text, int from = 0);

// Lines of "%TEMP%\OldscanFixtureTrace.txt", each split at its tabs.
std::vector<std::vector<std::wstring>> TraceLines();
// Trace lines whose first field ends with the file name (case ignored).
std::vector<std::vector<std::wstring>> TraceOf(const std::wstring& fileName);

bool CopyBinFile(const std::wstring& binRelativePath, const std::wstring& destinationPath);
bool MakeFolder(const std::wstring& folder);

// The Windows Installer's packed form of "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::wstring PackGuid(const std::wstring& guid);

// Installs or removes a package with the prefix's msiexec, silently; exit code.
DWORD MsiInstall(const std::wstring& msiName, const std::wstring& properties = std::wstring());
DWORD MsiRemove(const std::wstring& productCode);

// Registry places of the forced removal.
extern const std::wstring INSTALLER_PRODUCTS_KEY;  // 64-bit view
extern const std::wstring INSTALLER_FEATURES_KEY;
extern const std::wstring CLASSES_UPGRADE_CODES_KEY;
extern const std::wstring MACHINE_UPGRADE_CODES_KEY;
extern const std::wstring USERDATA_PRODUCTS_KEY;
extern const std::wstring USERDATA_COMPONENTS_KEY;
extern const std::wstring INSTALLER_FOLDERS_KEY;  // 32-bit view
extern const wchar_t REMOTE_SERVER_KEY[];
extern const wchar_t BUSINESS_SERVER_KEY[];
extern const wchar_t UPDATER_KEY[];

// An updater in `folder` (ZUPAPI.dll from `libraryFolder` of build/bin and
// uninst.exe), registered as "InstallPath".
bool InstallUpdater(const std::wstring& folder, const std::wstring& libraryFolder = L"updater");

// Creates the key in the 64-bit view with a DACL that lets everyone read it
// and nobody delete or change it.
bool CreateReadOnlyKey64(const std::wstring& path);

// Keys of the 64-bit view.
bool RegKeyExists64(const std::wstring& path);
bool RegValueExists64(const std::wstring& path, const std::wstring& name);

}  // namespace test
}  // namespace oldscan
