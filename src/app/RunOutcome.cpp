#include "app/RunOutcome.h"

#include "system/Log.h"
#include "system/ModuleVersion.h"
#include "product/InstalledProduct.h"
#include "product/ProductInfoReg.h"
#include "setup/SettingsCarryOver.h"
#include "system/Text.h"
#include "ui/Dialogs.h"
#include "ui/resource.h"

namespace oldscan {

static const DWORD MSIEXEC_USER_EXIT = 1602;
static const DWORD MSIEXEC_RESTART_REQUIRED = 3010;
static const DWORD MSIEXEC_RESTART_INITIATED = 1641;
static const DWORD MSIEXEC_ALREADY_RUNNING = 1618;

void SetStop(CRunOutcome& outcome, int code, const std::wstring& where)
{
    if (outcome.m_bDecided) {
        return;
    }
    outcome.m_bDecided = true;
    outcome.m_nCode = code;
    outcome.m_strStop = where;
}

std::wstring DescribeProduct(const CInstalledProduct& record)
{
    const std::wstring& code = record.m_strUninstallCode.empty() ? record.m_strProductCode : record.m_strUninstallCode;
    return Format(L"%s %s", record.m_strRegPath.c_str(), code.c_str());
}

// Where the restore after a removal put the record's settings, as the carry-over chooses it.
static std::wstring SettingsKeptIn(const CInstalledProduct& record)
{
    const bool compatible = record.m_pCompatible != nullptr;
    const CSettingsBackup backup = ChooseSettingsBackup(record, compatible);
    const std::wstring carryOver = compatible ? GetRegBackToPath(record.m_pCompatible) : std::wstring();
    const std::wstring& key = CarriesToRegBackTo(backup, carryOver, TRUE) ? carryOver : backup.m_strSourceKey;
    const bool machine = record.m_machineBackup.m_bCopied != FALSE;
    const bool user = record.m_userBackup.m_bCopied != FALSE;
    if (!machine && !user) {
        return L"it had no settings to keep";
    }
    return Format(L"its settings are kept in %s%s%s\\%s", machine ? L"HKLM" : L"", machine && user ? L" and " : L"",
                  user ? L"HKCU" : L"", key.c_str());
}

std::wstring DescribeRemoval(const CInstalledProduct& record)
{
    return Format(L"%s was removed, %s", DescribeProduct(record).c_str(), SettingsKeptIn(record).c_str());
}

std::wstring JoinProducts(const std::vector<std::wstring>& products)
{
    std::wstring text;
    for (const std::wstring& product : products) {
        text += (text.empty() ? L"" : L", ") + product;
    }
    return text;
}

std::wstring KindAndReplaced(const CRunOutcome& outcome)
{
    std::wstring text = outcome.m_strRunKind.empty() ? std::wstring(L"install") : outcome.m_strRunKind;
    if (!outcome.m_replaced.empty()) {
        text += L", replacing " + JoinProducts(outcome.m_replaced);
    }
    if (!outcome.m_nothingRemoved.empty()) {
        text += L"; nothing to remove for " + JoinProducts(outcome.m_nothingRemoved) +
                L": its uninstall entry names no uninstaller";
    }
    return text;
}

int OutcomeCode(const CRunOutcome& outcome)
{
    if (outcome.m_bDecided) {
        return outcome.m_nCode;
    }
    if (!outcome.m_failedRemovals.empty() || outcome.m_bInstallNotStarted || !outcome.m_bInstallStarted) {
        return OUTCOME_FAILED;
    }
    switch (outcome.m_dwInstallerExitCode) {
    case 0:
        return OUTCOME_INSTALLED;
    case MSIEXEC_RESTART_REQUIRED:
    case MSIEXEC_RESTART_INITIATED:
        return OUTCOME_RESTART_NEEDED;
    case MSIEXEC_USER_EXIT:
        return OUTCOME_CANCELLED;
    default:
        break;
    }
    if (outcome.m_nPackageError != 0) {
        return outcome.m_nPackageError;
    }
    return outcome.m_dwInstallerExitCode == MSIEXEC_ALREADY_RUNNING ? OUTCOME_ALREADY_RUNNING : OUTCOME_FAILED;
}

// A failed install: what the package check found, or what was removed
// before it and where the settings wait for the next run.
static std::wstring FailedInstallText(const CRunOutcome& outcome)
{
    const std::wstring failed = Format(L"the installer failed with code %u",
                                       static_cast<unsigned int>(outcome.m_dwInstallerExitCode));
    if (!outcome.m_strPackageProblem.empty() && outcome.m_removed.empty()) {
        return Format(L"not installed (%s): %s, nothing removed; %s", outcome.m_strRunKind.c_str(),
                      outcome.m_strPackageProblem.c_str(), failed.c_str());
    }
    if (!outcome.m_removed.empty()) {
        std::wstring removed;
        for (const std::wstring& what : outcome.m_removed) {
            removed += (removed.empty() ? L"" : L"; ") + what;
        }
        return Format(L"not installed (%s): %s; %s; a run with an installable package installs it with those settings",
                      outcome.m_strRunKind.c_str(), removed.c_str(), failed.c_str());
    }
    return Format(L"not installed (%s): %s", KindAndReplaced(outcome).c_str(), failed.c_str());
}

std::wstring OutcomeText(const CRunOutcome& outcome)
{
    if (outcome.m_bDecided) {
        return L"stopped" + outcome.m_strStop;
    }
    if (!outcome.m_failedRemovals.empty()) {
        return Format(L"not installed (%s): the removal of %s failed", outcome.m_strRunKind.c_str(),
                      JoinProducts(outcome.m_failedRemovals).c_str());
    }
    if (outcome.m_bInstallNotStarted) {
        return Format(L"not installed (%s): the installer could not be started", outcome.m_strRunKind.c_str());
    }
    if (!outcome.m_bInstallStarted) {
        return L"not installed: the run ended before the install";
    }
    switch (OutcomeCode(outcome)) {
    case OUTCOME_INSTALLED:
        return Format(L"installed (%s)", KindAndReplaced(outcome).c_str());
    case OUTCOME_RESTART_NEEDED:
        return Format(L"installed (%s), a restart is needed to finish", KindAndReplaced(outcome).c_str());
    case OUTCOME_CANCELLED:
        return Format(L"not installed (%s): the install was cancelled in the installer",
                      KindAndReplaced(outcome).c_str());
    default:
        return FailedInstallText(outcome);
    }
}

std::wstring RunKindName(unsigned int status)
{
    std::wstring name;
    switch (status & ~UPDATE_MULTIPLE) {
    case UPDATE_NEW_INSTALL:
        name = L"new install";
        break;
    case UPDATE_DIFF_PRODUCT:
        name = L"install over a different product";
        break;
    case UPDATE_MINOR:
        name = L"minor upgrade";
        break;
    case UPDATE_MAJOR:
        name = L"major upgrade";
        break;
    case UPDATE_COMPATIBLE:
        name = L"compatible upgrade";
        break;
    default:
        name = Format(L"status %u", status & ~UPDATE_MULTIPLE);
        break;
    }
    if (status & UPDATE_MULTIPLE) {
        name += L", several products installed";
    }
    return name;
}

std::wstring NewerVersionStop(const CProductInfoReg* products)
{
    const CInstalledProduct* first = products != nullptr ? products->GetInstalledProduct(0) : nullptr;
    return Format(L" at dialog %d: a newer version is installed (installed %s, package %s), "
                  L"nothing removed or installed",
                  IDD_NEWER_VERSION, first != nullptr ? first->m_strVersion.c_str() : L"",
                  GetModuleVersion(MODULE_PRODUCT_VERSION).c_str());
}

std::wstring PackageErrorStop()
{
    return Format(L" at dialog %d: setup.ini lacks the package codes (PRODUCTID, UPGRADEID, ZUPNAME, ZUPPRODUCT), "
                  L"nothing removed or installed",
                  IDD_PACKAGE_ERROR);
}

void WriteRunOutcome(int code, const std::wstring& words)
{
    WriteLogWithoutPrefix(L"Run outcome:%d %s", code, words.c_str());
}

}  // namespace oldscan
