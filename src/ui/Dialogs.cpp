#include "ui/Dialogs.h"

namespace oldscan {

INT_PTR ShowAnotherVersionDialog(HINSTANCE) { return IDCANCEL; }
INT_PTR ShowSeveralVersionsDialog(HINSTANCE) { return IDCANCEL; }
INT_PTR ShowNewerVersionDialog(HINSTANCE) { return IDOK; }
INT_PTR ShowPackageErrorDialog(HINSTANCE) { return IDOK; }

}  // namespace oldscan
