#include "system/NamedMutex.h"

#include <sddl.h>

#include "system/Log.h"

namespace oldscan {

namespace {

// The system account and the administrators: no other user can hold it to
// stop the checker or release it under the checker's feet.
const wchar_t CHECKER_MUTEX_SDDL[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";

bool Owns(DWORD waitResult)
{
    return waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED;
}

}  // namespace

// Whether someone else holds it now, looked at for real.
static bool IsHeldNow(const wchar_t* name)
{
    UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name));
    if (!mutex) {
        return ::GetLastError() != ERROR_FILE_NOT_FOUND;
    }
    if (!Owns(::WaitForSingleObject(mutex.Get(), 0))) {
        return true;
    }
    ::ReleaseMutex(mutex.Get());
    return false;
}

CNamedMutex::~CNamedMutex()
{
    if (m_owned) {
        ::ReleaseMutex(m_mutex.Get());
    }
}

bool CNamedMutex::Open()
{
    if (m_mutex) {
        return true;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(CHECKER_MUTEX_SDDL, SDDL_REVISION_1, &descriptor,
                                                               nullptr)) {
        attributes.lpSecurityDescriptor = descriptor;
    }
    m_mutex.Reset(::CreateMutexW(&attributes, FALSE, m_name.c_str()));
    if (descriptor != nullptr) {
        ::LocalFree(descriptor);
    }
    return m_mutex.IsValid();
}

bool CNamedMutex::TakeNow(DWORD waitMs)
{
    if (m_owned) {
        return true;
    }
    // One that may not be opened now is looked at again on the next pass.
    if (!Open()) {
        PauseFor(waitMs);
        return false;
    }
    const DWORD result = ::WaitForSingleObject(m_mutex.Get(), waitMs);
    m_owned = Owns(result);
    m_abandoned = result == WAIT_ABANDONED;
    return m_owned;
}

namespace {

class CRealWaits final : public IWaits {
public:
    bool IsHeld(const wchar_t* name) override { return IsHeldNow(name); }
    bool Take(CNamedMutex& mutex, DWORD waitMs) override { return mutex.TakeNow(waitMs); }
    void Pause(DWORD milliseconds) override
    {
        if (milliseconds > 0) {
            ::Sleep(milliseconds);
        }
    }
};

class CPlanWaits final : public IWaits {
public:
    bool IsHeld(const wchar_t* name) override
    {
        if (IsHeldNow(name)) {
            WriteLog(L"would wait for %s, which another process holds now", name);
        }
        return false;
    }
    bool Take(CNamedMutex& mutex, DWORD) override
    {
        IsHeld(mutex.Name().c_str());
        return true;
    }
    void Pause(DWORD) override {}
};

CRealWaits g_realWaits;
CPlanWaits g_planWaits;
IWaits* g_waits = &g_realWaits;

}  // namespace

bool IsNamedMutexHeld(const wchar_t* name)
{
    return g_waits->IsHeld(name);
}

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
