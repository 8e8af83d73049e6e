// The four modal dialogs of the run. Each is shown without an owner window and
// returns what DialogBoxParamW returned: 1 (IDOK) for the confirming button or
// Enter, 2 (IDCANCEL) for Cancel or Escape, 0 when closed from the title bar
// or the system menu, -1 when the dialog could not be created. Callers treat
// every result other than 1 as a refusal. Dialogs 121 and 109 have only a
// button 2, so their OK gives 2. Where no user can see the program's windows
// (`seen`, asked once for the run: system/UserVisibility.h) none is shown: the
// answer that changes nothing is taken and logged, IDCANCEL for all four.
#pragma once

#include <windows.h>

#include "system/UserVisibility.h"
#include "ui/DialogContext.h"

namespace oldscan {

// Dialog 102: another product or version is installed and would be replaced.
INT_PTR ShowAnotherVersionDialog(HINSTANCE hInstance, const SRunVisibility& seen);

// Dialog 118: several installed products were found.
INT_PTR ShowSeveralVersionsDialog(HINSTANCE hInstance, const SRunVisibility& seen);

// Dialog 121: a newer version than the package is already installed.
INT_PTR ShowNewerVersionDialog(HINSTANCE hInstance, const SRunVisibility& seen);

// Dialog 109 in its form for an unreadable package description: the fixed
// English message about missing product and upgrade codes and an OK button.
INT_PTR ShowPackageErrorDialog(HINSTANCE hInstance, const SRunVisibility& seen);

// What the dialog asks or tells: "another version installed", ...
const wchar_t* DialogName(int dialogId);

// How the four are shown: on the screen, or in a plan named with the answer
// that goes on ("would show dialog ..."). The entry installs the one of the
// run before any step runs; null puts the screen back.
class IDialogs {
public:
    virtual ~IDialogs() = default;
    virtual INT_PTR Show(int dialogId, HINSTANCE hInstance) = 0;
};
IDialogs& PlannedDialogs();
void InstallDialogs(IDialogs* dialogs);

// The same dialogs with a context of the caller's (the entry points above
// fill one with the module and title 107).
INT_PTR RunAnotherVersionDialog(DialogContext& context);
INT_PTR RunSeveralVersionsDialog(DialogContext& context);
INT_PTR RunNewerVersionDialog(DialogContext& context);
INT_PTR RunErrorDialog(ErrorDialogContext& context);

}  // namespace oldscan
