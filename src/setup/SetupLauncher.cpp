/*
 * Builds an msiexec command line for setup.msi, runs it to its end and hands back what the
 * installer answered. The install type, the silent flag and, for a minor upgrade, the installed
 * version pick a command template; the log option, server mode, extra properties and user info are
 * then appended in that order. RunSetup builds this line once and reuses it for each start,
 * repeating a start only while the installer reports that it is busy. The caller gets the exit
 * code and log path in the result and has to judge them itself, since a failing code does not stop
 * the steps that follow the install.
 */
#include "setup/SetupLauncher.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>

#include "system/Log.h"
#include "product/InstalledProduct.h"
#include "product/InstalledVersion.h"
#include "product/ProductInfoReg.h"
#include "product/RegistryNames.h"
#include "setup/InstallerService.h"
#include "setup/PackageCheck.h"
#include "system/Folders.h"
#include "system/ProcessControl.h"
#include "system/Registry.h"
#include "system/ShellOperations.h"
#include "system/Text.h"
#include "uninstall/ForceUninstall.h"
#include "uninstall/InstallerLogOption.h"

namespace oldscan {

// msiexec's ERROR_INSTALL_ALREADY_RUNNING, and how often it is started again after it.
static const DWORD INSTALLER_BUSY = 1618;
// Counts the starts after the first one, so the installer is started at most four times.
static const int INSTALLER_BUSY_RETRIES = 3;

// The installer log option follows each (InstallerLogOption).
static const wchar_t NEW_INSTALL_SILENT[] = L"%s /norestart /i \"setup.msi\" /qn";
// The exclamation mark takes the Cancel button off the basic progress window, so the user cannot
// break off the install there.
static const wchar_t NEW_INSTALL_BASIC[] = L"%s /norestart /i \"setup.msi\" /qb!";
static const wchar_t UPGRADE_SILENT[] = L"%s /norestart /i \"setup.msi\" CA_UPGRADE=1 /qn";
static const wchar_t UPGRADE_BASIC[] = L"%s /norestart /i \"setup.msi\" CA_UPGRADE=1 /qb!";
// The v in vomus makes the installer take setup.msi itself and cache it anew; without it, a
// reinstall would work from the package cached for the installed version.
static const wchar_t MINOR_NEWER_SILENT[] =
    L"%s /norestart /i \"setup.msi\" REINSTALL=ALL REINSTALLMODE=vomus MSIENFORCEUPGRADECOMPONENTRULES=1 "
    L"CA_UPGRADE=1 /qn";
static const wchar_t MINOR_NEWER_BASIC[] =
    L"%s /norestart /i \"setup.msi\" REINSTALL=ALL REINSTALLMODE=vomus MSIENFORCEUPGRADECOMPONENTRULES=1 "
    L"CA_UPGRADE=1 /qb!";
static const wchar_t MINOR_SAME_SILENT[] = L"%s /norestart /i \"setup.msi\" /qn";
// No user-interface switch: the installer shows its full dialogs.
static const wchar_t MINOR_SAME_FULL[] = L"%s /norestart /i \"setup.msi\"";

static const wchar_t* SelectBaseCommandLine(CProductInfoReg* products, int bSilent, int installType)
{
    switch (installType) {
    case SETUP_UPGRADE:
        return bSilent ? UPGRADE_SILENT : UPGRADE_BASIC;
    case SETUP_MINOR_UPGRADE:
        // Only a minor upgrade asks for the installed version: if the check holds, the reinstall
        // properties are added, otherwise setup.msi is started without them.
        if (CheckInstalledVersion(products, VERSION_FOR_MAJOR_UPGRADE)) {
            return bSilent ? MINOR_NEWER_SILENT : MINOR_NEWER_BASIC;
        }
        return bSilent ? MINOR_SAME_SILENT : MINOR_SAME_FULL;
    default:
        return bSilent ? NEW_INSTALL_SILENT : NEW_INSTALL_BASIC;
    }
}

// A forced server mode wins over the registry, which is then not read.
static int ServerModeProperty(const CProductInfoReg* products)
{
    if (products->m_bForceServerMode) {
        return 1;
    }
    return static_cast<int>(GetServerMode());
}

// A silent run over an InstallShield product while the console user's token
// can be had: the installer then gets that user's environment.
static bool IsSetupSpecialCase(const CProductInfoReg* products, int bSilent, ConsoleUserToken consoleToken)
{
    // The first product alone decides; with none installed the run is an ordinary one.
    const CInstalledProduct* first = products->GetInstalledProduct(0);
    if (first == nullptr) {
        return false;
    }
    return consoleToken == CONSOLE_TOKEN_OBTAINABLE && !first->m_bUseMsiInstaller && bSilent;
}

static void ForceInstallServiceAfterSetup(const std::wstring& productCode)
{
    WriteLog(L"Force Install service");
    CForceUninstall context;
    context.ForceInstallService(productCode);
}

// The full path keeps Windows from searching other folders for msiexec, and the quotes hold it
// together as one argument if it contains spaces. Empty when the system folder is not known.
std::wstring GetSystemMsiexecPath()
{
    const std::wstring system = QuerySystemFolder();
    if (system.empty()) {
        return std::wstring();
    }
    return Format(L"\"%s\\msiexec.exe\"", system.c_str());
}

// A silent SETUP_UPGRADE with server mode 0 and no extras gives: msiexec path, /norestart /i
// "setup.msi" CA_UPGRADE=1 /qn, the log option, CA_SERVERMODE=0 CA_EXTPATH=1.
std::wstring BuildSetupCommandLine(const std::wstring& msiexecPath, const std::wstring& extraProps,
                                   const std::wstring& userInfo, CProductInfoReg* products, int bSilent,
                                   int installType, std::wstring* logPath)
{
    const std::wstring log = UsableInstallerLogPath(products->m_strInstallLogPath);
    if (logPath != nullptr) {
        *logPath = log;
    }
    // Each template must keep exactly one %s, for the msiexec path. Later parts are appended
    // rather than formatted in, so a percent sign in the extra properties stays as it is.
    std::wstring commandLine =
        Format(SelectBaseCommandLine(products, bSilent, installType), msiexecPath.c_str()) + InstallerLogOption(log);
    // A new install gets no CA_SERVERMODE at all, not even 0.
    if (installType == SETUP_UPGRADE || installType == SETUP_MINOR_UPGRADE) {
        commandLine += Format(L" CA_SERVERMODE=%d", ServerModeProperty(products));
    }
    commandLine += L" CA_EXTPATH=1";
    if (!extraProps.empty()) {
        // Added as given, so values with spaces must arrive already quoted.
        commandLine += L" " + extraProps;
    }
    if (!userInfo.empty()) {
        // A double quote would end the property's value early.
        std::wstring quoted = userInfo;
        // For example, the "big" office is passed on as the 'big' office.
        std::replace(quoted.begin(), quoted.end(), L'"', L'\'');
        commandLine += Format(L" USERINFO=\"%s\"", quoted.c_str());
    }
    return commandLine;
}

// Gives 0 both when the key does not open and when it has no such value.
unsigned long GetServerMode()
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    if (!registry.SetKey(MakerKeyPath(REMOTE_SERVER_NAME), FALSE)) {
        return 0;
    }
    return registry.ReadDword(L"VXServerMode", 0);
}

// Starts the installer and waits for it; false when it did not start.
static bool RunInstallerOnce(const std::wstring& commandLine, bool specialCase, const std::wstring& productCode,
                             DWORD* exitCode)
{
    if (specialCase) {
        WriteLog(L"RunSetup using special case");
    }
    // The command names setup.msi without a folder, so the current folder, passed on as the start
    // folder, has to be the one that holds it.
    std::unique_ptr<IStartedProcess> installer =
        ProcessControl().Start(ResolveProgramCommand(commandLine), QueryCurrentFolder(), SW_SHOWNORMAL,
                               specialCase ? PROCESS_USER_ENVIRONMENT : PROCESS_OWN_ENVIRONMENT, GetLogFolder(),
                               [&productCode] { return InstalledPackageWork(productCode, GetPackagePath()); });
    // Logged once the start was tried, before the wait, so it does not mark the end of the
    // install.
    WriteLog(L"RunSetup stop");
    if (!installer) {
        return false;
    }
    installer->Wait();
    if (!installer->ExitCode(*exitCode)) {
        *exitCode = static_cast<DWORD>(-1);
    }
    // True says only that the installer ran; whether it succeeded is in exitCode.
    return true;
}

SInstallResult RunSetup(const std::wstring& extraProps, const std::wstring& userInfo, CProductInfoReg* products,
                        const std::wstring& productCode, int bSilent, ConsoleUserToken consoleToken,
                        int installType)
{
    WriteLog(L"RunSetup start");
    SInstallResult result;
    if (products == nullptr) {
        WriteLog(L"RunSetup fail");
        return result;
    }
    std::wstring logPath;
    const std::wstring commandLine =
        BuildSetupCommandLine(GetSystemMsiexecPath(), extraProps, userInfo, products, bSilent, installType, &logPath);
    const bool specialCase = IsSetupSpecialCase(products, bSilent, consoleToken);
    WriteLog(L"Installer command line:%s", commandLine.c_str());

    DWORD exitCode = 0;
    if (!RunInstallerOnce(commandLine, specialCase, productCode, &exitCode)) {
        WriteLog(L"RunSetup fail");
        return result;
    }
    // Another installation took the service between our look and msiexec's:
    // the earlier editions may be gone already, so wait and try again.
    for (int retry = 1; retry <= INSTALLER_BUSY_RETRIES && exitCode == INSTALLER_BUSY; ++retry) {
        WriteLog(L"The installer answered %u (another installation is running): start %d of %d again",
                 static_cast<unsigned int>(exitCode), retry, INSTALLER_BUSY_RETRIES);
        // When the wait or the new start fails, exitCode still holds 1618 from the last run, and
        // that is what the result reports.
        if (!WaitForInstallerService() || !RunInstallerOnce(commandLine, specialCase, productCode, &exitCode)) {
            break;
        }
    }
    // Read for the outcome line only: the run goes on whatever the installer answered.
    result.started = true;
    result.exitCode = exitCode;
    result.logPath = logPath;
    WriteLog(L"Install finished");
    ShellChangeNotify(SHCNE_UPDATEIMAGE, SHCNF_FLUSH, nullptr, nullptr);
    // Uses the answer worked out before the install, as the installer may have changed the product
    // entries since, and runs whatever the exit code was.
    if (specialCase) {
        ForceInstallServiceAfterSetup(productCode);
    }
    return result;
}

}  // namespace oldscan
