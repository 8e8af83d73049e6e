// What a run that was cut off (a restart by an uninstaller, a power cut, the
// process ended) left between two states, finished by the next run of the
// package before it looks at the installed products.
#pragma once

#include <string>
#include <vector>

namespace oldscan {

class CProductInfoIni;
class CProductInfoReg;

// Puts the package's response file back (uninstall/ResponseFile.h) and
// finishes what a cut run left of each product key of setup.ini: its
// recovery record (setup/RecoveryRecord.h) and its settings copies
// ("<product key>_bak", in either hive). The record names the copies'
// product; without one the copy, the key or the legacy table does.
// - the product is still installed: a copy stays and is logged while the
//   product key is there (the carry-over of this run merges the key into
//   it); where the key is gone the copy goes back, and the run removes the
//   edition again;
// - it is gone: each copy goes back where it came from (only the values the
//   key lacks when the key belongs to an installed product, the package
//   installed meanwhile), so that the run starts over from the state before
//   the cut one; a record whose product no key names any more gives the run
//   its product back;
// - it is gone, the record says the install had begun and the package is
//   installed: the saved updater flags go back, the record is removed, and
//   the cut run is finished.
// Records are looked for beside every key of the maker's key, and one that
// is not the checker's own is removed untouched; the copies beside a key
// that setup.ini no longer names go back, and its record goes.
// Each step copies, then deletes; the record goes last, so a cut during the
// recovery leaves what the next run recovers the same way.
// A cut run that had got through its install is finished by the recovery:
// nothing is left for this run but its outcome, which names the cut run.
struct CFinishedCutRun {
    bool cutRunInstalled = false;
    std::wstring runKind;
    std::wstring replaced;
};

CFinishedCutRun RecoverInterruptedRun(const CProductInfoIni* package, CProductInfoReg* products);

// The product keys whose "_bak" copies and records the recovery looks at, each once.
std::vector<std::wstring> GetRecoveryProductKeys(const CProductInfoReg& products);

}  // namespace oldscan
