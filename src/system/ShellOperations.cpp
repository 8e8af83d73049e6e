#include "system/ShellOperations.h"

#include <shlobj.h>

#include "system/FileSystem.h"

namespace oldscan {

static ShellFileOperationFn g_fileOperation = nullptr;
static ShellChangeNotifyFn g_changeNotify = nullptr;

int SystemShellFileOperation(SHFILEOPSTRUCTW& operation)
{
    return FileSystem().ShellOperation(operation);
}

void SystemShellChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2)
{
    FileSystem().ChangeNotify(eventId, flags, item1, item2);
}

int ShellFileOperation(SHFILEOPSTRUCTW& operation)
{
    return g_fileOperation != nullptr ? g_fileOperation(operation) : SystemShellFileOperation(operation);
}

void ShellChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2)
{
    if (g_changeNotify != nullptr) {
        g_changeNotify(eventId, flags, item1, item2);
        return;
    }
    SystemShellChangeNotify(eventId, flags, item1, item2);
}

ShellFileOperationFn ReplaceShellFileOperation(ShellFileOperationFn replacement)
{
    const ShellFileOperationFn previous = g_fileOperation;
    g_fileOperation = replacement;
    return previous;
}

ShellChangeNotifyFn ReplaceShellChangeNotify(ShellChangeNotifyFn replacement)
{
    const ShellChangeNotifyFn previous = g_changeNotify;
    g_changeNotify = replacement;
    return previous;
}

}  // namespace oldscan
