// The shell's file operation and change notification. Wine never shows the
// shell's dialogs, so what Windows would show is decided by the arguments
// alone; both calls go through here, where tests can see those arguments.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace oldscan {

// The first name at or below `path` that is a reparse point (a junction, a
// symbolic link), never looked into; empty when there is none. The shell's
// delete of a tree must not be handed one: under Wine it goes into a link and
// deletes what lies behind it, and a folder others may write can hold one.
std::wstring FindLinkInTree(const std::wstring& path);

// SHFileOperationW with the operation as given; its result.
int ShellFileOperation(SHFILEOPSTRUCTW& operation);

// SHChangeNotify with the arguments as given.
void ShellChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2);

// For tests: replace a call (null puts the shell's own back); returns the
// one replaced.
using ShellFileOperationFn = int (*)(SHFILEOPSTRUCTW& operation);
using ShellChangeNotifyFn = void (*)(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2);
ShellFileOperationFn ReplaceShellFileOperation(ShellFileOperationFn replacement);
ShellChangeNotifyFn ReplaceShellChangeNotify(ShellChangeNotifyFn replacement);

// The installed file system's calls (system/FileSystem.h), for a replacement
// that records and then passes on.
int SystemShellFileOperation(SHFILEOPSTRUCTW& operation);
void SystemShellChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2);

}  // namespace oldscan
