// The one wait for what another process holds, with a short limit and pass:
// the passes are counted, never timed. The two mutexes it is used for are
// held here by a second thread, as another process would hold them.
#include <gtest/gtest.h>

#include <thread>

#include "SetupFixtures.h"
#include "setup/BusyWait.h"
#include "setup/InstallerService.h"
#include "setup/SingleChecker.h"

namespace oldscan {
namespace test {
namespace {

const SWaitLimits SHORT_LIMITS = {50, 10};  // five passes

// Free after `busyLooks` looks; records the waits it was asked for.
struct CountedHolder {
    int busyLooks;
    std::vector<DWORD> waits;
    bool Look(DWORD waitMs)
    {
        waits.push_back(waitMs);
        return static_cast<int>(waits.size()) > busyLooks;
    }
};

BusyWaitResult WaitFor(CountedHolder& holder, const SWaitLimits& limits = SHORT_LIMITS)
{
    return WaitWhileBusy([&holder](DWORD waitMs) { return holder.Look(waitMs); }, limits, L"Another thing",
                         L"Global\\Test");
}

TEST(BusyWait, FreeAtTheFirstLookLogsNothing)
{
    ResetLog();
    CountedHolder holder{0, {}};
    EXPECT_EQ(BUSY_WAIT_FREE, WaitFor(holder));
    EXPECT_EQ(std::vector<DWORD>({0}), holder.waits);
    EXPECT_TRUE(LogLines().empty());
}

TEST(BusyWait, FreedWithinTheLimitLogsOnceWhenItWaitsAndOnceWhenItGoesOn)
{
    ResetLog();
    CountedHolder holder{3, {}};
    EXPECT_EQ(BUSY_WAIT_FREED, WaitFor(holder));
    EXPECT_EQ(std::vector<DWORD>({0, 10, 10, 10}), holder.waits);
    EXPECT_EQ(std::vector<std::wstring>(
                  {L"Another thing is running (Global\\Test is held): waiting for it, looking every 10 ms, at most 0 s",
                   L"Another thing has ended after 3 of 5 passes: going on"}),
              LogLines());
}

TEST(BusyWait, StillBusyAtTheLimitGivesUpAfterTheLastPass)
{
    ResetLog();
    CountedHolder holder{1000, {}};
    EXPECT_EQ(BUSY_WAIT_STILL_BUSY, WaitFor(holder));
    EXPECT_EQ(6u, holder.waits.size());  // the first look and five passes
    EXPECT_TRUE(LogHasInOrder({L"Another thing is running (Global\\Test is held): waiting for it, looking every 10 "
                               L"ms, at most 0 s",
                               L"Another thing is still running after 0 s: giving up"}));
    // The real limits: ten minutes in passes of a second.
    CountedHolder counted{1000000, {}};
    EXPECT_EQ(BUSY_WAIT_STILL_BUSY, WaitFor(counted, SWaitLimits{600000, 0}));
    EXPECT_EQ(600001u, counted.waits.size()) << "a pass of 0 ms counts as 1 ms";
    EXPECT_EQ(600u, WaitLimitSeconds(SWaitLimits()));
    EXPECT_EQ(1000u, SWaitLimits().passMs);
}

// A thread that holds a named mutex until told to let go.
class CMutexHolder {
public:
    explicit CMutexHolder(const wchar_t* name)
    {
        m_thread = std::thread([this, name] {
            HANDLE mutex = ::CreateMutexW(nullptr, TRUE, name);
            ::SetEvent(m_held);
            ::WaitForSingleObject(m_release, INFINITE);
            ::ReleaseMutex(mutex);
            ::CloseHandle(mutex);
        });
        ::WaitForSingleObject(m_held, INFINITE);
    }
    void Release()
    {
        ::SetEvent(m_release);
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    ~CMutexHolder()
    {
        Release();
        ::CloseHandle(m_held);
        ::CloseHandle(m_release);
    }

private:
    HANDLE m_held = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE m_release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread m_thread;
};

TEST(InstallerService, HeldMutexIsBusyAndTheWaitStopsAtTheLimit)
{
    EXPECT_FALSE(IsInstallerServiceBusy());
    ResetLog();
    EXPECT_TRUE(WaitForInstallerService(SHORT_LIMITS));
    EXPECT_TRUE(LogLines().empty());
    {
        CMutexHolder holder(L"Global\\_MSIExecute");
        EXPECT_TRUE(IsInstallerServiceBusy());
        EXPECT_FALSE(WaitForInstallerService(SHORT_LIMITS));
        EXPECT_TRUE(LogHasInOrder({L"Another installation is running (Global\\_MSIExecute is held): waiting for it, "
                                   L"looking every 10 ms, at most 0 s",
                                   L"Another installation is still running after 0 s: giving up"}));
        EXPECT_TRUE(IsInstallerServiceBusy()) << "a look never takes the mutex away from its holder";
        holder.Release();
        EXPECT_FALSE(IsInstallerServiceBusy());
    }
}

TEST(CheckerTurn, ASecondCheckerWaitsForTheFirstAndGetsTheTurnWhenItEnds)
{
    {
        CCheckerTurn first;
        ASSERT_TRUE(first.Wait(SHORT_LIMITS));
        EXPECT_FALSE(CCheckerTurn::IsAnotherRunning()) << "the owner itself may take it again";
    }
    CMutexHolder other(CHECKER_MUTEX);
    EXPECT_TRUE(CCheckerTurn::IsAnotherRunning());
    ResetLog();
    CCheckerTurn second;
    EXPECT_FALSE(second.Wait(SHORT_LIMITS));
    EXPECT_TRUE(LogHas(L"Another Oldscan is still running after 0 s: giving up"));
    other.Release();
    EXPECT_TRUE(second.Wait(SHORT_LIMITS));
    EXPECT_FALSE(CCheckerTurn::IsAnotherRunning());
}

// Only Windows reports owners and refuses a private namespace to no one
// with the Administrators group; these are the answers it can give.
TEST(MutexJudgement, AnObjectNoCheckerCouldHaveMadeIsTold)
{
    const struct {
        const char* name;
        SExistingMutexFacts facts;
        MutexVerdict verdict;
    } cases[] = {
        {"owned by the administrators or the system", {true, true, true, true}, MUTEX_GENUINE},
        {"owned by a user", {true, true, true, false}, MUTEX_USERS_OWN},
        {"no owner reported (Wine)", {true, true, false, false}, MUTEX_GENUINE},
        {"an event or another object of the name", {false, true, false, false}, MUTEX_NOT_A_MUTEX},
        {"a DACL that shuts the administrators out", {true, false, false, false}, MUTEX_REFUSES_US},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.verdict, JudgeExistingMutex(c.facts)) << c.name;
    }
}

TEST(CheckerTurn, AnObjectOfItsNameThatIsNoMutexIsIgnoredAndTheRunGoesOn)
{
    // Any user may create an event of the name in the global namespace first.
    UniqueHandle squat(::CreateEventW(nullptr, TRUE, FALSE, CHECKER_MUTEX));
    ASSERT_TRUE(squat);
    ResetLog();
    EXPECT_FALSE(CCheckerTurn::IsAnotherRunning());
    CCheckerTurn turn;
    EXPECT_TRUE(turn.Wait(SHORT_LIMITS));
    EXPECT_TRUE(LogHas(L"Global\\Quillon Oldscan checker is an object that is no mutex: no checker made it, ignored"));
    EXPECT_FALSE(LogHas(L"Another Oldscan is still running after 0 s: giving up"));
}

TEST(InstallerService, AnObjectOfItsNameThatIsNoMutexIsNamedAndWaitedForAllTheSame)
{
    // Windows Installer itself could not take its mutex: going on would
    // remove what the install then could not replace.
    UniqueHandle squat(::CreateEventW(nullptr, TRUE, FALSE, L"Global\\_MSIExecute"));
    ASSERT_TRUE(squat);
    ResetLog();
    EXPECT_TRUE(IsInstallerServiceBusy());
    EXPECT_FALSE(WaitForInstallerService(SHORT_LIMITS));
    EXPECT_TRUE(LogHas(
        L"Global\\_MSIExecute is an object that is no mutex: no installer service made it, waited for all the same"));
}

TEST(CheckerTurn, ATurnLeftByACheckerThatWasCutOffIsTakenAndLogged)
{
    std::thread([] { ::CreateMutexW(nullptr, TRUE, CHECKER_MUTEX); }).join();  // ends owning it
    ResetLog();
    {
        CCheckerTurn next;
        EXPECT_TRUE(next.Wait(SHORT_LIMITS));
        EXPECT_TRUE(LogHas(L"The Oldscan before this one ended while it ran: it was cut off"));
    }
    ResetLog();
    CCheckerTurn after;
    EXPECT_TRUE(after.Wait(SHORT_LIMITS));
    EXPECT_TRUE(LogLines().empty());
}

}  // namespace
}  // namespace test
}  // namespace oldscan
