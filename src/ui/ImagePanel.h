// The picture area of dialog 109: a static control whose painting is replaced
// by drawing a PNG resource with GDI+.
#pragma once

#include <windows.h>

#include "ui/DialogContext.h"

namespace oldscan {

// Replaces the control's window procedure; the previous one keeps every
// message the panel does not handle. The context must outlive the control.
void AttachImagePanel(HWND control, ErrorDialogContext* context);

// Loads the context's "PNG" resource nImageId into pImage; FALSE when there
// is none or it can't be decoded.
BOOL LoadPanelImage(ErrorDialogContext& context);

}  // namespace oldscan
