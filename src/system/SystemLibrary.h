// Binds Windows DLLs that are not on the KnownDLLs list (version, wtsapi32,
// userenv, dbghelp, gdiplus) at run time from the system folder only. The
// program runs elevated from a download folder; a DLL of the same name planted
// beside it must never be loaded.
#pragma once

#include <windows.h>

#include "system/Handles.h"

namespace oldscan {

class CSystemLibrary {
public:
    explicit CSystemLibrary(const wchar_t* name);

    bool IsLoaded() const { return m_module.IsValid(); }

    // The export by name, or null when the library or the export is missing.
    template <typename F>
    F Get(const char* exportName) const
    {
        return reinterpret_cast<F>(reinterpret_cast<void*>(Find(exportName)));
    }

private:
    FARPROC Find(const char* exportName) const;
    UniqueModule m_module;
};

// Called first thing by the entry: every later LoadLibrary of the process,
// ours or a system DLL's, then searches the system folder and never the
// program's own folder or the current directory.
void RestrictDllSearchToSystemFolder();

}  // namespace oldscan
