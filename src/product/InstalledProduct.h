// One installed product found through a registry path of setup.ini (or a
// legacy edition), and the copy-aside state of its settings.
#pragma once

#include <windows.h>

#include <string>

namespace oldscan {

class CCompatibleProduct;
class CRegKeyPathEntry;

// The update status word: one of the first five values, possibly with
// UPDATE_MULTIPLE added. Records carry 1, 2, 4 or 8 in m_nUpdateStat.
static const unsigned int UPDATE_NEW_INSTALL = 0;
static const unsigned int UPDATE_DIFF_PRODUCT = 1;
static const unsigned int UPDATE_MINOR = 2;
static const unsigned int UPDATE_MAJOR = 4;
static const unsigned int UPDATE_COMPATIBLE = 8;
static const unsigned int UPDATE_MULTIPLE = 0x80;

// The form of uninstall entry a product was found by: "InstallShield_<code>"
// or the Windows Installer's "<code>".
enum UninstallEntryForm : DWORD {
    ENTRY_FORM_NONE = 0,  // no entry found: either form counts
    ENTRY_FORM_INSTALLSHIELD = 1,
    ENTRY_FORM_WINDOWS_INSTALLER = 2,
};

// Where one product key was copied aside before the uninstall.
class CSettingsBackup {
public:
    BOOL m_bCopied = 0;       // the copy aside succeeded, so the restore step runs
    BOOL m_bSiblingCopy = 0;  // the backup key is the "_bak" sibling of the source key
    std::wstring m_strSourceKey;
    std::wstring m_strBackupKey;
    // Where the settings are once the restore is done: the key they went
    // back to, or the copy itself when the copy back failed. Empty before.
    std::wstring m_strSettingsKey;
};

class CInstalledProduct {
public:
    CInstalledProduct();
    CInstalledProduct(const CInstalledProduct&) = delete;
    CInstalledProduct& operator=(const CInstalledProduct&) = delete;

    // Fills the record from "Software\Quillon Inc.\<path>" in HKLM (32-bit
    // view); FALSE only when that key cannot be opened.
    BOOL ReadFromRegistry(const CRegKeyPathEntry& entry);

    // Looks up the uninstall entry of m_strUninstallCode, first in its
    // InstallShield form, then in its Windows Installer form; TRUE when the
    // entry found names an uninstaller (m_strUninstallKey names an entry
    // found without one).
    BOOL FindUninstallString();
    // Whether an uninstall entry of either form still exists, also one that
    // may not be read or names no uninstaller.
    BOOL UninstallEntryExists() const;
    // The form of the entry FindUninstallString found, by its key.
    UninstallEntryForm GetUninstallEntryForm() const;

    // "Software\Quillon Inc.\<m_strRegPath>".
    std::wstring GetProductKeyPath() const;

    std::wstring m_strLogPath;          // the run's installer log, which names this product's removal log
    std::wstring m_strRegPath;          // relative to "Software\Quillon Inc.\"
    std::wstring m_strProductCode;
    std::wstring m_strUpgradeCode;
    std::wstring m_strZupName;
    std::wstring m_strZupProduct;
    std::wstring m_strVersion;
    std::wstring m_strUninstallCode;    // the code of the uninstall entry; never changed by the legacy probe
    std::wstring m_strUninstallKey;     // full path under HKLM of the uninstall entry found
    std::wstring m_strUninstallString;
    BOOL m_bUseMsiInstaller = 0;        // 1: Windows Installer entry, 0: InstallShield entry
    BOOL m_bConsumerUpgrade = 0;
    int m_nCloudEnable = 0;
    CSettingsBackup m_machineBackup;    // HKEY_LOCAL_MACHINE
    CSettingsBackup m_userBackup;       // the logged-on user's HKEY_CURRENT_USER
    BOOL m_bUpdaterFlagsSaved = 0;
    DWORD m_dwEnableUpgradeEx = 0;
    DWORD m_dwNeverRemindMe = 0;
    int m_nUpdateStat = 1;              // UPDATE_DIFF_PRODUCT until classified
    BOOL m_bRemoved = 0;                // its removal went through, in this run or the cut run it finishes
    CCompatibleProduct* m_pCompatible = nullptr;  // not owned; points into the owner's compatible list
};

// Whether an uninstall entry of either form exists for the code, also one
// that may not be read or names no uninstaller: the product is installed.
// With a form, only an entry of that form counts: the package's own
// "<code>" entry is never the InstallShield edition of the same code.
BOOL IsUninstallEntryPresent(const std::wstring& uninstallCode, UninstallEntryForm form = ENTRY_FORM_NONE);

}  // namespace oldscan
