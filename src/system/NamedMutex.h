// Named mutexes of the global namespace: the Windows Installer's own, which
// tells that another installation is running, and the checker's, which keeps
// a second checker from working beside the first.
#pragma once

#include <windows.h>

#include <string>

#include "system/Handles.h"

namespace oldscan {

// Whether a mutex of that name exists and is held by someone else: it is
// taken for an instant and given back at once when it is free. One that
// exists but may not be opened counts as held.
bool IsNamedMutexHeld(const wchar_t* name);

// A mutex that this process creates or opens, and owns once Take succeeds.
// Only the system account and administrators may open it.
class CNamedMutex {
public:
    explicit CNamedMutex(const wchar_t* name) : m_name(name) {}
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Waits up to `waitMs` for it; true once this process owns it (also when
    // its last owner ended without giving it back). Through the installed
    // waits: in a plan it is never taken nor waited for.
    bool Take(DWORD waitMs);
    // The same, always for real.
    bool TakeNow(DWORD waitMs);
    const std::wstring& Name() const { return m_name; }
    // Its last owner ended while it held it: that process was cut off.
    bool WasAbandoned() const { return m_abandoned; }

private:
    bool Open();

    std::wstring m_name;
    UniqueHandle m_mutex;
    bool m_owned = false;
    bool m_abandoned = false;
};

// The pause between two looks at something the run waits for.
void PauseFor(DWORD milliseconds);

// How the run waits for what another process holds: for real, or in a plan
// not at all: what is held now is named ("would wait for ...") and answers
// as free. The entry installs the one of the run before any step runs.
class IWaits {
public:
    virtual ~IWaits() = default;
    virtual bool IsHeld(const wchar_t* name) = 0;
    virtual bool Take(CNamedMutex& mutex, DWORD waitMs) = 0;
    virtual void Pause(DWORD milliseconds) = 0;
};
IWaits& PlanWaits();
// Null puts the real waits back.
void InstallWaits(IWaits* waits);

}  // namespace oldscan
