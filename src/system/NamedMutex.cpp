/*
 * Probes, opens and takes named mutexes, and judges whether an object found under such a name can
 * be believed. IsNamedMutexHeld, CNamedMutex::Take and PauseFor go to the IWaits object behind
 * g_waits: the real one waits, while the plan one logs what is held and answers as free. The real
 * path looks in a private namespace first when the place names one, and otherwise collects facts
 * on the global object and lets JudgeExistingMutex decide. g_waits is shared by the whole process,
 * so InstallWaits has to come before the first wait it should govern.
 */
#include "system/NamedMutex.h"

#include <aclapi.h>
#include <sddl.h>

#include <set>
#include <vector>

#include "system/Log.h"
#include "system/SafeFile.h"

namespace oldscan {

namespace {

// The system account and the administrators: no other user can hold it to
// stop the checker or release it under the checker's feet.
const wchar_t CHECKER_MUTEX_SDDL[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";

// WAIT_ABANDONED also hands the mutex to the waiting thread. Counted as a failure, it would leave
// the mutex held with nobody to release it.
bool Owns(DWORD waitResult)
{
    return waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED;
}

// `once`: once per name and run, for looks that a wait repeats every second.
void NoteSquattedMutex(const wchar_t* name, MutexVerdict verdict, bool ignored, bool once = true)
{
    // Keyed by name alone, so a later, different verdict on the same name stays quiet too. The
    // insert runs even when `once` is false, and so silences later repeated looks at that name.
    static std::set<std::wstring> noted;
    if (!noted.insert(name).second && once) {
        return;
    }
    if (ignored) {
        WriteLog(L"%s is %s: no checker made it, ignored", name, DescribeMutexVerdict(verdict));
    } else {
        // Windows Installer itself refuses to install while it is held:
        // going on would remove what the install could then not replace.
        WriteLog(L"%s is %s: no installer service made it, waited for all the same", name,
                 DescribeMutexVerdict(verdict));
    }
}

}  // namespace

MutexVerdict JudgeExistingMutex(const SExistingMutexFacts& facts)
{
    // The order matters: the owner is read only from a mutex that could be opened, so the owner
    // facts mean nothing before the first two tests have passed.
    if (!facts.isMutex) {
        return MUTEX_NOT_A_MUTEX;
    }
    // A checker's mutex lets the administrators and the system in.
    if (!facts.mayOpen) {
        return MUTEX_REFUSES_US;
    }
    // With ownerKnown and ownerTrusted both false the answer is MUTEX_GENUINE; only a known owner
    // that is not trusted gives MUTEX_USERS_OWN.
    return (facts.ownerKnown && !facts.ownerTrusted) ? MUTEX_USERS_OWN : MUTEX_GENUINE;
}

const wchar_t* DescribeMutexVerdict(MutexVerdict verdict)
{
    switch (verdict) {
    case MUTEX_NOT_A_MUTEX:
        return L"an object that is no mutex";
    case MUTEX_REFUSES_US:
        return L"an object that refuses the administrators";
    case MUTEX_USERS_OWN:
        return L"an object owned by neither the administrators nor the system";
    default:
        return L"a mutex";
    }
}

// The owner the process's own token gives what it creates (the
// Administrators group for an elevated administrator, or his account, as
// the policy says); empty when it cannot be read.
static std::vector<BYTE> OwnDefaultOwner()
{
    std::vector<BYTE> owner;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return owner;
    }
    UniqueHandle owned(token);
    // The first call has no buffer and only reports the size needed. If it reports none, the
    // second call fails with size 0 and the owner stays empty.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
    std::vector<BYTE> buffer(size > 0 ? size : 1);
    if (::GetTokenInformation(token, TokenOwner, buffer.data(), size, &size)) {
        // The SID pointer leads into `buffer`, which ends with this function, so the bytes are
        // copied out.
        PSID sid = reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
        const BYTE* bytes = static_cast<const BYTE*>(sid);
        owner.assign(bytes, bytes + ::GetLengthSid(sid));
    }
    return owner;
}

// The own account is tried first, then the token's default owner, which can be a group and so
// differ from the account. An unreadable default owner matches nothing.
static bool IsTrustedMutexOwner(PSID owner)
{
    std::vector<BYTE> self;
    if (IsTrustedOwner(owner, QueryOwnUserSid(self))) {
        return true;
    }
    std::vector<BYTE> ours = OwnDefaultOwner();
    return !ours.empty() && ::EqualSid(owner, ours.data()) != FALSE;
}

// The facts of the object that bears `name`, after an open or create that
// failed with `openError` (0: it succeeded on an existing object).
static SExistingMutexFacts QueryExistingMutexFacts(const wchar_t* name, DWORD openError)
{
    SExistingMutexFacts facts;
    // The caller's error decides first: ERROR_INVALID_HANDLE gives isMutex false,
    // ERROR_ACCESS_DENIED gives mayOpen false, and either one ends the query without opening
    // anything.
    facts.isMutex = openError != ERROR_INVALID_HANDLE;
    facts.mayOpen = openError != ERROR_ACCESS_DENIED;
    if (!facts.isMutex || !facts.mayOpen) {
        return facts;
    }
    // READ_CONTROL is enough to read the owner. If the object has vanished since the caller's
    // attempt, mayOpen stays true and the owner unknown, which is judged genuine.
    UniqueHandle mutex(::OpenMutexW(READ_CONTROL, FALSE, name));
    // A checker's mutex lets the administrators read its owner.
    facts.mayOpen = mutex || ::GetLastError() != ERROR_ACCESS_DENIED;
    // `owner` points into `descriptor`, so it must be judged before the descriptor is freed.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (mutex && ::GetSecurityInfo(mutex.Get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                   nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
        facts.ownerKnown = owner != nullptr;
        facts.ownerTrusted = facts.ownerKnown && IsTrustedMutexOwner(owner);
    }
    if (descriptor != nullptr) {
        ::LocalFree(descriptor);
    }
    return facts;
}

namespace {

// Looked up at run time so that the program also loads where kernel32.dll lacks the export; the
// result is then null and callers must test it.
template <typename F>
F Kernel32(const char* exportName)
{
    return reinterpret_cast<F>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), exportName)));
}

}  // namespace

// Flag 0 closes this process's handle without destroying the namespace, so another process that
// has it open keeps what is inside.
CPrivateNamespace::~CPrivateNamespace()
{
    using CloseFn = BOOLEAN(WINAPI*)(HANDLE, ULONG);
    using DeleteFn = VOID(WINAPI*)(HANDLE);
    auto closeNamespace = Kernel32<CloseFn>("ClosePrivateNamespace");
    auto deleteBoundary = Kernel32<DeleteFn>("DeleteBoundaryDescriptor");
    if (m_namespace != nullptr && closeNamespace != nullptr) {
        closeNamespace(m_namespace, 0);
    }
    if (m_boundary != nullptr && deleteBoundary != nullptr) {
        deleteBoundary(m_boundary);
    }
}

NamespaceState CPrivateNamespace::Open(const std::wstring& alias, bool create)
{
    using BoundaryFn = HANDLE(WINAPI*)(LPCWSTR, ULONG);
    using AddSidFn = BOOL(WINAPI*)(HANDLE*, PSID);
    using CreateFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
    using OpenFn = HANDLE(WINAPI*)(LPVOID, LPCWSTR);
    auto makeBoundary = Kernel32<BoundaryFn>("CreateBoundaryDescriptorW");
    auto addSid = Kernel32<AddSidFn>("AddSIDToBoundaryDescriptor");
    auto createNamespace = Kernel32<CreateFn>("CreatePrivateNamespaceW");
    auto openNamespace = Kernel32<OpenFn>("OpenPrivateNamespaceW");
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    DWORD sidSize = sizeof(administrators);
    // A missing export or SID is reported as unsupported, which sends callers on to the global
    // name.
    if (makeBoundary == nullptr || addSid == nullptr || createNamespace == nullptr || openNamespace == nullptr ||
        !::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sidSize)) {
        return NAMESPACE_UNSUPPORTED;
    }
    m_boundary = makeBoundary(alias.c_str(), 0);
    // The call takes the handle's address because it may replace the handle. With this SID in the
    // boundary, only a caller whose token holds the Administrators group can create or open the
    // namespace.
    if (m_boundary == nullptr || !addSid(&m_boundary, administrators)) {
        return NAMESPACE_UNSUPPORTED;
    }
    if (create) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
        if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(CHECKER_MUTEX_SDDL, SDDL_REVISION_1, &descriptor,
                                                                   nullptr)) {
            attributes.lpSecurityDescriptor = descriptor;
        }
        m_namespace = createNamespace(&attributes, m_boundary, alias.c_str());
        if (descriptor != nullptr) {
            ::LocalFree(descriptor);
        }
    }
    // Reached when only opening was asked for, and also when creation failed, as it does if
    // another process has already made the namespace.
    if (m_namespace == nullptr) {
        m_namespace = openNamespace(m_boundary, alias.c_str());
    }
    return m_namespace != nullptr ? NAMESPACE_OPEN : NAMESPACE_ABSENT;
}

// "Global\Name" becomes "Name", and a name without a backslash stays whole. The prefix has to go
// because the namespace's alias takes its place.
static std::wstring LeafOf(const std::wstring& name)
{
    const size_t slash = name.rfind(L'\\');
    return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

// Whether someone else holds the mutex of that handle now.
static bool IsHeldBy(HANDLE mutex)
{
    // A wait of 0 never blocks, and a wait that fails counts as held. Mutexes are recursive, so
    // one owned by the calling thread itself looks free here; the release undoes just this one
    // extra level.
    if (!Owns(::WaitForSingleObject(mutex, 0))) {
        return true;
    }
    ::ReleaseMutex(mutex);
    return false;
}

// The same for a name of the global namespace, judged: one the caller may
// ignore (`ignoreSquatted`) counts as free, and is logged once.
static bool IsGlobalHeldNow(const wchar_t* name, bool ignoreSquatted)
{
    // SYNCHRONIZE is needed for the wait and MUTEX_MODIFY_STATE for the release that follows it.
    UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name));
    const DWORD error = mutex ? 0 : ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
        return false;
    }
    // A free mutex is not judged, since it holds nobody up whoever made it. With
    // ERROR_ACCESS_DENIED there is no handle: held is true, the verdict is MUTEX_REFUSES_US, and
    // the result is true unless `ignoreSquatted` is set.
    const bool held = !mutex || IsHeldBy(mutex.Get());
    const MutexVerdict verdict = held ? JudgeExistingMutex(QueryExistingMutexFacts(name, error)) : MUTEX_GENUINE;
    if (verdict != MUTEX_GENUINE) {
        NoteSquattedMutex(name, verdict, ignoreSquatted);
        return !ignoreSquatted;
    }
    return held;
}

// Whether someone else holds it now, looked at for real.
static bool IsHeldNow(const SMutexPlace& place)
{
    // An absent namespace means no holder, an open one settles the answer inside it, and only an
    // unsupported one falls through to the global name.
    if (place.privateNamespace != nullptr) {
        CPrivateNamespace space;
        const NamespaceState state = space.Open(place.privateNamespace, false);
        if (state == NAMESPACE_ABSENT) {
            return false;
        }
        if (state == NAMESPACE_OPEN) {
            const std::wstring inside = std::wstring(place.privateNamespace) + L"\\" + LeafOf(place.name);
            UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, inside.c_str()));
            if (!mutex) {
                // Any error but "not found" means that something bears the name, so it counts as
                // held.
                return ::GetLastError() != ERROR_FILE_NOT_FOUND;
            }
            return IsHeldBy(mutex.Get());
        }
    }
    // Only a place that names a private namespace lets a squatted global name be ignored; for the
    // others it is still waited for.
    return IsGlobalHeldNow(place.name, place.privateNamespace != nullptr);
}

CNamedMutex::~CNamedMutex()
{
    // A mutex belongs to a thread, so the object must be destroyed on the thread that took it. The
    // release comes before the members go: m_mutex is closed first, then m_namespace, in reverse
    // order of declaration.
    if (m_owned) {
        ::ReleaseMutex(m_mutex.Get());
    }
}

// Creates the mutex unowned, or opens the existing one, in which case the descriptor has no
// effect. Ownership comes only from the wait in TakeNow.
static HANDLE CreateCheckerMutex(const std::wstring& name)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(CHECKER_MUTEX_SDDL, SDDL_REVISION_1, &descriptor,
                                                               nullptr)) {
        attributes.lpSecurityDescriptor = descriptor;
    }
    HANDLE mutex = ::CreateMutexW(&attributes, FALSE, name.c_str());
    // Kept across LocalFree because Open tells a new mutex from an existing one by
    // ERROR_ALREADY_EXISTS, which comes with a valid handle.
    const DWORD error = ::GetLastError();
    if (descriptor != nullptr) {
        ::LocalFree(descriptor);
    }
    ::SetLastError(error);
    return mutex;
}

bool CNamedMutex::OpenInPrivateNamespace()
{
    // The namespace has to be open before the mutex is created, as the alias in the mutex's name
    // resolves only through it.
    if (m_privateNamespace.empty() || m_namespace.Open(m_privateNamespace, true) != NAMESPACE_OPEN) {
        return false;
    }
    m_mutex.Reset(CreateCheckerMutex(m_privateNamespace + L"\\" + LeafOf(m_name)));
    return m_mutex.IsValid();
}

// True means that TakeNow can go on: either m_mutex is set or m_squatted is. Once one of them is,
// later calls return at once.
bool CNamedMutex::Open()
{
    if (m_mutex || m_squatted) {
        return true;
    }
    if (OpenInPrivateNamespace()) {
        return true;
    }
    HANDLE created = CreateCheckerMutex(m_name);
    const DWORD error = ::GetLastError();
    m_mutex.Reset(created);
    if (m_mutex && error != ERROR_ALREADY_EXISTS) {
        return true;
    }
    // Only these two errors tell of a foreign object under the name; any other is a plain failure
    // that a later call may try again.
    if (!m_mutex && error != ERROR_INVALID_HANDLE && error != ERROR_ACCESS_DENIED) {
        return false;
    }
    const MutexVerdict verdict = JudgeExistingMutex(QueryExistingMutexFacts(m_name.c_str(), m_mutex ? 0 : error));
    // Both error codes lead to another verdict, so a genuine mutex comes with its handle.
    if (verdict == MUTEX_GENUINE) {
        return m_mutex.IsValid();
    }
    NoteSquattedMutex(m_name.c_str(), verdict, true, false);
    // The handle is dropped so that nothing waits on the foreign object; m_squatted makes TakeNow
    // answer true without owning anything.
    m_mutex.Reset();
    m_squatted = true;
    return true;
}

bool CNamedMutex::TakeNow(DWORD waitMs)
{
    // Taking it again would add a recursion level, while the destructor releases only once.
    if (m_owned) {
        return true;
    }
    // One that may not be opened now is looked at again on the next pass.
    if (!Open()) {
        // Stands in for the wait that could not happen, so that a caller's retry loop does not
        // spin.
        PauseFor(waitMs);
        return false;
    }
    if (m_squatted) {
        return true;
    }
    const DWORD result = ::WaitForSingleObject(m_mutex.Get(), waitMs);
    m_owned = Owns(result);
    m_abandoned = result == WAIT_ABANDONED;
    return m_owned;
}

namespace {

class CRealWaits final : public IWaits {
public:
    bool IsHeld(const SMutexPlace& place) override { return IsHeldNow(place); }
    bool Take(CNamedMutex& mutex, DWORD waitMs) override { return mutex.TakeNow(waitMs); }
    void Pause(DWORD milliseconds) override
    {
        if (milliseconds > 0) {
            ::Sleep(milliseconds);
        }
    }
};

// Still looks at the real mutexes, so the log names actual holders, but no answer holds the run
// up.
class CPlanWaits final : public IWaits {
public:
    bool IsHeld(const SMutexPlace& place) override
    {
        if (IsHeldNow(place)) {
            WriteLog(L"would wait for %s, which another process holds now", place.name);
        }
        return false;
    }
    bool Take(CNamedMutex& mutex, DWORD) override
    {
        // Called for its log line alone. The mutex is neither opened nor owned, so m_owned stays
        // false and the destructor releases nothing.
        IsHeld(mutex.Place());
        return true;
    }
    void Pause(DWORD) override {}
};

CRealWaits g_realWaits;
CPlanWaits g_planWaits;
// Does not own its target: an object given to InstallWaits must live as long as it is installed.
IWaits* g_waits = &g_realWaits;

}  // namespace

bool IsNamedMutexHeld(const wchar_t* name)
{
    return g_waits->IsHeld(SMutexPlace{name});
}

bool IsNamedMutexHeld(const SMutexPlace& place)
{
    return g_waits->IsHeld(place);
}

// The real waits call back into TakeNow on this same object; the plan's do not.
bool CNamedMutex::Take(DWORD waitMs)
{
    return g_waits->Take(*this, waitMs);
}

void PauseFor(DWORD milliseconds)
{
    g_waits->Pause(milliseconds);
}

IWaits& PlanWaits()
{
    return g_planWaits;
}

void InstallWaits(IWaits* waits)
{
    g_waits = waits != nullptr ? waits : &g_realWaits;
}

}  // namespace oldscan
