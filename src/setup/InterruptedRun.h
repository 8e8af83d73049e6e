// What a run that was cut off (a restart by an uninstaller, a power cut, the
// process ended) left between two states, finished by the next run of the
// package before it looks at the installed products.
#pragma once

#include <string>
#include <vector>

namespace oldscan {

class CProductInfoIni;
class CProductInfoReg;

// Puts the package's response file back (uninstall/ResponseFile.h) and the
// settings copies ("<product key>_bak", in either hive) of the registry paths
// of setup.ini:
// - the copy's product is still installed: the copy stays and is logged; the
//   carry-over of this run merges the product key into it, so the key's
//   values win and nothing of the copy is lost;
// - its product is gone and the product key belongs to an installed product
//   (the package, installed meanwhile): only the values the key lacks are
//   taken from the copy;
// - otherwise the copy is put back as the restore would have done it.
// A copy that went back is deleted; then the records are built again.
void RecoverInterruptedRun(const CProductInfoIni* package, CProductInfoReg* products);

}  // namespace oldscan
