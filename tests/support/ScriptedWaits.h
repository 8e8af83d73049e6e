// The run's waits steered by a test (system/NamedMutex.h): one mutex held for
// good by somebody else, the pauses between two looks recorded, and slept for
// real only where the test needs the time to pass. The run's real waits come
// back when it goes away.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "system/NamedMutex.h"

namespace oldscan {
namespace test {

class CScriptedWaits final : public IWaits {
public:
    // `heldForGood`: the mutex nobody ever gives back (empty: none).
    explicit CScriptedWaits(const std::wstring& heldForGood, bool sleepForReal = false)
        : m_held(heldForGood), m_sleep(sleepForReal)
    {
        InstallWaits(this);
    }
    ~CScriptedWaits() override { InstallWaits(nullptr); }
    CScriptedWaits(const CScriptedWaits&) = delete;
    CScriptedWaits& operator=(const CScriptedWaits&) = delete;

    bool IsHeld(const SMutexPlace& place) override { return !m_held.empty() && m_held == place.name; }
    bool Take(CNamedMutex& mutex, DWORD waitMs) override
    {
        if (!m_held.empty() && mutex.Name() == m_held) {
            m_takes.push_back(waitMs);
            return false;
        }
        return mutex.TakeNow(waitMs);
    }
    void Pause(DWORD milliseconds) override
    {
        m_pauses.push_back(milliseconds);
        if (m_sleep && milliseconds > 0) {
            ::Sleep(milliseconds);
        }
    }

    // What each look at the held mutex was told to wait, in order.
    const std::vector<DWORD>& Takes() const { return m_takes; }
    // Every pause asked for, in order.
    const std::vector<DWORD>& Pauses() const { return m_pauses; }

private:
    std::wstring m_held;
    bool m_sleep;
    std::vector<DWORD> m_takes;
    std::vector<DWORD> m_pauses;
};

}  // namespace test
}  // namespace oldscan
