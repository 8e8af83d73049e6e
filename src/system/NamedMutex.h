// Named mutexes of the global namespace: the Windows Installer's own, which
// tells that another installation is running, and the checker's, which keeps
// a second checker from working beside the first.
#pragma once

#include <windows.h>

#include <string>

#include "system/Handles.h"

namespace oldscan {

// What Windows reports of an object that already bears a mutex's name in
// the global namespace, where any user may create one first.
struct SExistingMutexFacts {
    bool isMutex = true;        // false: another kind of object has the name (ERROR_INVALID_HANDLE)
    bool mayOpen = true;        // false: it refuses the checker, an administrator (ERROR_ACCESS_DENIED)
    bool ownerKnown = false;    // GetSecurityInfo named an owner (Wine names none)
    bool ownerTrusted = false;  // the Administrators group, the system, the checker's account, or the
                                // owner the checker's own token gives what it creates
};

enum MutexVerdict {
    MUTEX_GENUINE,       // made by whom it should be, or nothing tells otherwise
    MUTEX_NOT_A_MUTEX,
    MUTEX_REFUSES_US,
    MUTEX_USERS_OWN,     // owned by an account that is neither trusted one
};

// The decision on those facts. An owner Windows does not report counts as
// genuine: only Wine reports none.
MutexVerdict JudgeExistingMutex(const SExistingMutexFacts& facts);
// "an object that is no mutex" and the like, for log lines.
const wchar_t* DescribeMutexVerdict(MutexVerdict verdict);

// Where a mutex is looked for: `privateNamespace` set, first in that private
// namespace (its boundary holds the Administrators group, so no user can
// create it or anything in it), under the leaf of `name`; where private
// namespaces do not exist, `name` in the global namespace, judged.
struct SMutexPlace {
    const wchar_t* name;                       // "Global\..."
    const wchar_t* privateNamespace = nullptr;
};

// Whether a mutex of that name exists and is held by someone else: it is
// taken for an instant and given back at once when it is free. One that
// exists but may not be opened counts as held.
bool IsNamedMutexHeld(const wchar_t* name);
bool IsNamedMutexHeld(const SMutexPlace& place);

enum NamespaceState {
    NAMESPACE_OPEN,
    NAMESPACE_ABSENT,       // private namespaces exist, this one does not (not asked to create it)
    NAMESPACE_UNSUPPORTED,  // Windows offers none here (Wine), or its boundary cannot be made
};

// A private namespace made or opened by this process, closed with the owner.
class CPrivateNamespace {
public:
    CPrivateNamespace() = default;
    ~CPrivateNamespace();
    CPrivateNamespace(const CPrivateNamespace&) = delete;
    CPrivateNamespace& operator=(const CPrivateNamespace&) = delete;

    // With `create`, creates it (or opens the one that exists) with a
    // boundary that holds the Administrators group; without, only opens it.
    NamespaceState Open(const std::wstring& alias, bool create);
    bool IsOpen() const { return m_namespace != nullptr; }

private:
    HANDLE m_boundary = nullptr;
    HANDLE m_namespace = nullptr;
};

// A mutex that this process creates or opens, and owns once Take succeeds.
// Only the system account and administrators may open it.
class CNamedMutex {
public:
    explicit CNamedMutex(const wchar_t* name) : m_name(name) {}
    explicit CNamedMutex(const SMutexPlace& place)
        : m_name(place.name), m_privateNamespace(place.privateNamespace ? place.privateNamespace : L"")
    {
    }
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
    SMutexPlace Place() const
    {
        return SMutexPlace{m_name.c_str(), m_privateNamespace.empty() ? nullptr : m_privateNamespace.c_str()};
    }
    // Its last owner ended while it held it: that process was cut off.
    bool WasAbandoned() const { return m_abandoned; }
    // The global name was taken by an object no checker made: it was
    // ignored (logged) and Take answered true without owning anything.
    bool WasSquatted() const { return m_squatted; }

private:
    bool Open();
    bool OpenInPrivateNamespace();

    std::wstring m_name;
    std::wstring m_privateNamespace;
    CPrivateNamespace m_namespace;
    UniqueHandle m_mutex;
    bool m_owned = false;
    bool m_abandoned = false;
    bool m_squatted = false;
};

// The pause between two looks at something the run waits for.
void PauseFor(DWORD milliseconds);

// How the run waits for what another process holds: for real, or in a plan
// not at all: what is held now is named ("would wait for ...") and answers
// as free. The entry installs the one of the run before any step runs.
class IWaits {
public:
    virtual ~IWaits() = default;
    virtual bool IsHeld(const SMutexPlace& place) = 0;
    virtual bool Take(CNamedMutex& mutex, DWORD waitMs) = 0;
    virtual void Pause(DWORD milliseconds) = 0;
};
IWaits& PlanWaits();
// Null puts the real waits back.
void InstallWaits(IWaits* waits);

}  // namespace oldscan
