#include "system/SystemLibrary.h"

namespace oldscan {

CSystemLibrary::CSystemLibrary(const wchar_t* name)
    : m_module(::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
{
}

FARPROC CSystemLibrary::Find(const char* exportName) const
{
    return m_module ? ::GetProcAddress(m_module.Get(), exportName) : nullptr;
}

void RestrictDllSearchToSystemFolder()
{
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Drops the current directory from the search of LoadLibrary callers that
    // ask for the default order.
    ::SetDllDirectoryW(L"");
}

}  // namespace oldscan
