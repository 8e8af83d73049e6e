// What the caller hands to a dialog. The caller fills a context on its own
// stack; the dialog reaches it through one variable per dialog that is set
// only while the dialog runs.
#pragma once

#include <windows.h>

#include <memory>

#include "ui/PanelImage.h"

namespace oldscan {

// Dialogs 102, 118 and 121.
struct DialogContext {
    HINSTANCE hInstance = nullptr;  // holds the templates and texts
    UINT nTitleId = 0;
    HFONT hWelcomeFont = nullptr;  // dialog 102: created by the dialog, deleted when it closes
};

// Dialog 109.
struct ErrorDialogContext {
    HINSTANCE hInstance = nullptr;
    std::unique_ptr<CPanelImage> pImage;  // loaded on the panel's first paint, released when the dialog closes
    BOOL bWideLayout = FALSE;
    BOOL bShowImage = FALSE;
    BOOL bShowText1 = FALSE;
    BOOL bShowText2 = FALSE;
    BOOL bCodesMissing = FALSE;  // the form for an unreadable package description
    UINT nImageId = 0;           // "PNG" resource of hInstance
    UINT nTitleId = 0;
    UINT nText1Id = 0;
    UINT nText2Id = 0;
};

}  // namespace oldscan
