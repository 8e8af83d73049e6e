#include "setup/InterruptedRun.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "system/Log.h"
#include "product/InstalledProduct.h"
#include "product/LegacyEdition.h"
#include "product/ProductInfoIni.h"
#include "product/ProductInfoReg.h"
#include "product/RegistryNames.h"
#include "setup/RecoveryRecord.h"
#include "setup/SettingsCarryOver.h"
#include "system/Registry.h"
#include "system/Text.h"
#include "uninstall/ResponseFile.h"

namespace oldscan {

static bool KeyOpens(HKEY hRoot, const std::wstring& path)
{
    CRegistry registry;
    registry.m_hRootKey = hRoot;
    return registry.SetKey(path, FALSE) != FALSE;
}

static std::wstring ReadProductId(const std::wstring& path)
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    if (!registry.SetKey(path, FALSE)) {
        return std::wstring();
    }
    return registry.ReadString(L"PRODUCTID");
}

// The product keys the run looks at, each once.
static std::vector<std::wstring> ProductKeys(const CProductInfoReg& products)
{
    std::vector<std::wstring> keys;
    auto add = [&keys](const std::wstring& regPath) {
        const std::wstring key = NormalizeKeyPath(MakerKeyPath(regPath));
        for (const std::wstring& known : keys) {
            if (EqualsNoCase(known, key)) {
                return;
            }
        }
        keys.push_back(key);
    };
    for (const CRegKeyPathEntry& entry : products.m_regKeyPaths) {
        add(entry.m_strPath);
        if (entry.m_bProbeLegacy) {
            add(LEGACY_REG_PATH);
        }
    }
    return keys;
}

// The product key gets the values it lacks: the key is merged over the copy
// first (its values win), then the copy back into the key.
static bool MergeMissing(HKEY hRoot, const std::wstring& copy, const std::wstring& key)
{
    return CRegistry::CopyKey(hRoot, hRoot, key, copy) && CRegistry::CopyKey(hRoot, hRoot, copy, key);
}

enum class CopyOwner { StillInstalled, Unknown, Gone };

static DWORD ReadCloudEnableOf(const std::wstring& key)
{
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    return registry.SetKey(key, FALSE) ? registry.ReadDword(L"CloudEnable", 0) : 0;
}

static bool IsLegacyKey(const std::wstring& key)
{
    return EqualsNoCase(key, NormalizeKeyPath(MakerKeyPath(LEGACY_REG_PATH)));
}

// Without a record (copies of an earlier checker): the machine copy names
// its product, or, once it went back, the product key does; the legacy
// edition's key names none and the legacy table's entries tell.
static CopyOwner OwnerWithoutRecord(const std::wstring& key)
{
    const std::wstring copy = key + SETTINGS_COPY_SUFFIX;
    const std::wstring code = KeyOpens(HKEY_LOCAL_MACHINE, copy) ? ReadProductId(copy) : ReadProductId(key);
    if (code.empty()) {
        if (!IsLegacyKey(key)) {
            return CopyOwner::Unknown;
        }
        return FindLegacyUninstallCode().empty() ? CopyOwner::Gone : CopyOwner::StillInstalled;
    }
    return IsUninstallEntryPresent(code) ? CopyOwner::StillInstalled : CopyOwner::Gone;
}

// The record names the copies' product and the form of entry it was found
// by; it was written before them. The package installed since may have an
// entry of the same code in the other form: that is not the product.
static CopyOwner OwnerOf(const std::wstring& key, DWORD phase, const CInstalledProduct& saved)
{
    if (phase == RECOVERY_NONE) {
        return OwnerWithoutRecord(key);
    }
    const UninstallEntryForm form = static_cast<UninstallEntryForm>(ReadRecordedEntryForm(key));
    return IsUninstallEntryPresent(saved.m_strUninstallCode, form) ? CopyOwner::StillInstalled : CopyOwner::Gone;
}

static void PutBackOrMerge(HKEY hRoot, const std::wstring& key, bool merge, const wchar_t* why)
{
    const wchar_t* hive = RootName(hRoot);
    const std::wstring copy = key + SETTINGS_COPY_SUFFIX;
    const bool putBack = merge ? MergeMissing(hRoot, copy, key) : CRegistry::CopyKey(hRoot, hRoot, copy, key);
    if (!putBack) {
        WriteLog(L"Settings copy %s %s could not be put back", hive, copy.c_str());
        return;
    }
    CRegistry registry;
    registry.m_hRootKey = hRoot;
    registry.DeleteKey(copy);
    WriteLog(merge ? L"Settings copy %s %s merged into %s%s" : L"Settings copy %s %s put back to %s%s", hive,
             copy.c_str(), key.c_str(), why);
}

// A copy of a product still installed stays while the product key is there:
// the carry-over of this run merges the key into it. An uninstaller cut off
// after it deleted the key leaves the copy as the only settings: it goes
// back, so that this run finds the edition and removes it again.
static bool RecoverCopy(HKEY hRoot, const std::wstring& key, CopyOwner owner, bool keyInstalled)
{
    const wchar_t* hive = RootName(hRoot);
    const std::wstring copy = key + SETTINGS_COPY_SUFFIX;
    if (!KeyOpens(hRoot, copy)) {
        return false;
    }
    if (owner == CopyOwner::Unknown) {
        WriteLog(L"Settings copy %s %s kept: it names no product", hive, copy.c_str());
        return false;
    }
    if (owner == CopyOwner::StillInstalled) {
        if (KeyOpens(hRoot, key)) {
            WriteLog(L"Settings copy %s %s kept: its product is still installed", hive, copy.c_str());
            return false;
        }
        PutBackOrMerge(hRoot, key, false, L": its product is still installed, its key was gone");
        return true;
    }
    PutBackOrMerge(hRoot, key, keyInstalled && KeyOpens(hRoot, key), L"");
    return true;
}

// What the run after the recovery needs of one product key.
struct KeyRecovery {
    bool changed = false;
    CFinishedCutRun finished;
    std::unique_ptr<CInstalledProduct> saved;  // the product the record names, while the record stays
};

// The install went through: the flags go back as the install path gives
// them; the record goes with the end of this run.
static void FinishAfterInstall(const std::wstring& key, const CInstalledProduct& saved, CFinishedCutRun* finished)
{
    finished->cutRunInstalled = ReadRecordedRun(key, &finished->runKind, &finished->replaced);
    if (saved.m_bUpdaterFlagsSaved) {
        WriteUpdaterFlags(saved.m_strZupName, saved.m_dwEnableUpgradeEx, saved.m_dwNeverRemindMe);
        WriteLog(L"Updater flags of %s given back", saved.m_strRegPath.c_str());
    }
}

static KeyRecovery RecoverProductKey(const std::wstring& key, const std::wstring& packageCode)
{
    KeyRecovery result;
    std::unique_ptr<CInstalledProduct> saved(new (std::nothrow) CInstalledProduct);
    if (!saved) {
        return result;
    }
    const DWORD phase = ReadRecordedProduct(key, saved.get()) ? ReadRecordedPhase(key) : RECOVERY_NONE;
    if (phase != RECOVERY_NONE) {
        WriteLog(L"Recovery record %s_run found: %s", key.c_str(), RecoveryPhaseName(phase));
    }
    const CopyOwner owner = OwnerOf(key, phase, *saved);
    const bool keyInstalled = IsUninstallEntryPresent(ReadProductId(key)) != FALSE;
    const bool machine = RecoverCopy(HKEY_LOCAL_MACHINE, key, owner, keyInstalled);
    const bool user = RecoverCopy(HKEY_CURRENT_USER, key, owner, keyInstalled);
    result.changed = machine || user;
    if (phase == RECOVERY_NONE) {
        // The legacy edition's marker, written by the restore after its removal.
        if (owner == CopyOwner::Gone && machine && IsLegacyKey(key) && ReadCloudEnableOf(key) == 0) {
            SetConsumerUpgrade(key);
        }
        return result;
    }
    if (phase == RECOVERY_INSTALLING && owner == CopyOwner::Gone && IsUninstallEntryPresent(packageCode)) {
        FinishAfterInstall(key, *saved, &result.finished);
        result.changed = true;
        return result;
    }
    result.saved = std::move(saved);
    return result;
}

// A product whose removal went through before the cut may have left no key
// that names it (the legacy edition is known by its uninstall entry alone;
// the compatible path moves the settings on): the record gives it back, so
// that this run takes the same path as the one that was cut off. A product
// found by its key whose entry is gone keeps the installer kind it had.
static void GiveBackProduct(CProductInfoReg* products, std::unique_ptr<CInstalledProduct> saved)
{
    for (const auto& record : products->m_installedProducts) {
        if (record && EqualsNoCase(NormalizeKeyPath(record->GetProductKeyPath()),
                                   NormalizeKeyPath(saved->GetProductKeyPath()))) {
            if (!record->UninstallEntryExists()) {
                record->m_bUseMsiInstaller = saved->m_bUseMsiInstaller;
            }
            return;
        }
    }
    WriteLog(L"Product %s of path:%s taken from its recovery record", saved->m_strProductCode.c_str(),
             saved->m_strRegPath.c_str());
    saved->m_strLogPath = products->m_strInstallLogPath;
    saved->FindUninstallString();
    products->m_installedProducts.push_back(std::move(saved));
}

// A record's product with what the cut run decided about it.
struct SRecordedProduct {
    std::unique_ptr<CInstalledProduct> product;
    SRecordedDecision decision;
};

// Every product of the cut run has its record, all of one run of this
// package: the run's decisions can be taken up again.
static bool RecordsHoldOneRun(const std::vector<SRecordedProduct>& recorded, const std::wstring& packageCode)
{
    if (recorded.empty()) {
        return false;
    }
    const SRecordedDecision& first = recorded.front().decision;
    std::vector<bool> places(recorded.size(), false);
    for (const SRecordedProduct& entry : recorded) {
        const SRecordedDecision& decision = entry.decision;
        if (!decision.present || decision.count != recorded.size() || decision.runStatus != first.runStatus ||
            decision.order >= recorded.size() || places[decision.order]) {
            return false;
        }
        places[decision.order] = true;
    }
    for (const SRecordedProduct& entry : recorded) {
        if (!EqualsNoCase(entry.decision.package, packageCode)) {
            WriteLog(L"Recovery record %s was written for the package %s, not for %s: the run is classified anew",
                     RecoveryRecordPath(entry.product->GetProductKeyPath()).c_str(), entry.decision.package.c_str(),
                     packageCode.c_str());
            return false;
        }
    }
    return true;
}

// The cut run is finished with its own decisions: its products in its
// order, each with its status, its installer kind and whether it was
// removed, the run's status word and server mode. The machine it half
// changed is not classified again.
static void TakeUpTheCutRun(CProductInfoReg* products, std::vector<SRecordedProduct>& recorded)
{
    std::vector<std::unique_ptr<CInstalledProduct>> ordered(recorded.size());
    const SRecordedDecision first = recorded.front().decision;
    for (SRecordedProduct& entry : recorded) {
        CInstalledProduct* product = entry.product.get();
        const SRecordedDecision& decision = entry.decision;
        product->m_nUpdateStat = static_cast<int>(decision.updateStat);
        product->m_bRemoved = decision.removed;
        product->m_pCompatible = decision.compatible != 0
                                     ? products->GetCompatibleProduct(static_cast<int>(decision.compatible) - 1)
                                     : nullptr;
        product->m_strLogPath = products->m_strInstallLogPath;
        // A product removed has no entry of its own left; one of its code may be the package's.
        if (!product->m_bRemoved) {
            product->FindUninstallString();
        }
        ordered[decision.order] = std::move(entry.product);
    }
    products->m_installedProducts = std::move(ordered);
    products->m_bForceServerMode = first.serverMode;
    products->m_nRunStatus = first.runStatus;
    products->m_bRecordedDecision = TRUE;
    WriteLog(L"The interrupted run is finished with its own decisions: update status:%u, %u products",
             static_cast<unsigned int>(first.runStatus), static_cast<unsigned int>(recorded.size()));
}

std::vector<std::wstring> GetRecoveryProductKeys(const CProductInfoReg& products)
{
    return ProductKeys(products);
}

static bool ContainsKey(const std::vector<std::wstring>& keys, const std::wstring& key)
{
    for (const std::wstring& known : keys) {
        if (EqualsNoCase(known, key)) {
            return true;
        }
    }
    return false;
}

// A record beside a key that setup.ini does not name is a run of another
// package: its copies go back as any cut run's do, and it goes, since no
// run of this package would ever look at it again.
static bool RecoverUnnamedKeys(const std::vector<std::wstring>& named, const std::wstring& packageCode)
{
    bool changed = false;
    for (const std::wstring& key : FindOwnRecoveryRecords()) {
        if (ContainsKey(named, NormalizeKeyPath(key))) {
            continue;
        }
        WriteLog(L"Recovery record %s_run is beside a key setup.ini does not name: its copies go back, it goes",
                 key.c_str());
        changed = RecoverProductKey(key, packageCode).changed || changed;
        RemoveRecoveryRecord(key);
    }
    return changed;
}

CFinishedCutRun RecoverInterruptedRun(const CProductInfoIni* package, CProductInfoReg* products)
{
    CFinishedCutRun finished;
    if (package != nullptr) {
        RecoverResponseFile(package->GetProductCode());
    }
    if (products == nullptr) {
        return finished;
    }
    const std::wstring packageCode = package != nullptr ? package->GetProductCode() : std::wstring();
    const std::vector<std::wstring> keys = ProductKeys(*products);
    bool recovered = RecoverUnnamedKeys(keys, packageCode);
    std::vector<SRecordedProduct> saved;
    for (const std::wstring& key : keys) {
        KeyRecovery result = RecoverProductKey(key, packageCode);
        recovered = result.changed || recovered;
        if (result.finished.cutRunInstalled && !finished.cutRunInstalled) {
            finished = result.finished;
        }
        if (result.saved) {
            saved.push_back({std::move(result.saved), ReadRecordedDecision(key)});
        }
    }
    if (recovered) {
        products->ReloadRecords();
    }
    if (!finished.cutRunInstalled && RecordsHoldOneRun(saved, packageCode)) {
        TakeUpTheCutRun(products, saved);
        return finished;
    }
    for (auto& product : saved) {
        GiveBackProduct(products, std::move(product.product));
    }
    return finished;
}

}  // namespace oldscan
