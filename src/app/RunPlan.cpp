#include "app/RunPlan.h"

#include "system/Log.h"
#include "app/RunContext.h"
#include "app/RunOutcome.h"
#include "product/SetupIni.h"
#include "product/SetupIniCheck.h"
#include "system/Text.h"

namespace oldscan {

static const wchar_t PLAN_LEAD[] = L"plan: a real run would";

void WritePlanStart(const CRunContext* context)
{
    WriteLog(L"this run only plans: it runs the real run's steps on the registry and files as they are now, "
             L"holds back every change and writes \"would ...\" for it; silent:%d, one user:%d, "
             L"user information:\"%s\", installer log option:\"%s\"",
             context->m_bSilent, context->m_strExtraProps.empty() ? 0 : 1, context->m_strUserInfo.c_str(),
             context->m_strInstallLogPath.c_str());
    const std::wstring iniPath = GetSetupIniPath();
    WriteLog(L"setup.ini: %s", iniPath.c_str());
    CheckSetupIni(iniPath);
}

// The questions the plan answered with Continue, each of which a real run may be refused.
static std::wstring AskedFirst(const CRunOutcome& outcome)
{
    std::wstring asked;
    for (int dialog : outcome.m_agreedDialogs) {
        asked += Format(L"; it asks first at dialog %d, where Cancel ends it with %d", dialog, OUTCOME_CANCELLED);
    }
    return asked;
}

int PlanOutcomeCode(const CRunOutcome& outcome)
{
    if (!outcome.m_bDecided && outcome.m_failedRemovals.empty() && outcome.m_nPackageError != 0) {
        return outcome.m_nPackageError;
    }
    return OutcomeCode(outcome);
}

std::wstring PlanOutcomeText(const CRunOutcome& outcome)
{
    const std::wstring asked = AskedFirst(outcome);
    if (outcome.m_bDecided) {
        return Format(L"%s stop%s%s", PLAN_LEAD, outcome.m_strStop.c_str(), asked.c_str());
    }
    if (!outcome.m_failedRemovals.empty()) {
        return Format(L"%s not install (%s): %s would fail%s", PLAN_LEAD, KindAndReplaced(outcome).c_str(),
                      JoinProducts(outcome.m_failedRemovals).c_str(), asked.c_str());
    }
    if (outcome.m_nPackageError != 0) {
        return Format(L"%s not install (%s): %s, nothing removed%s", PLAN_LEAD, outcome.m_strRunKind.c_str(),
                      outcome.m_strPackageProblem.c_str(), asked.c_str());
    }
    if (outcome.m_bInstallNotStarted) {
        return Format(L"%s not install (%s): the installer could not be started%s", PLAN_LEAD,
                      KindAndReplaced(outcome).c_str(), asked.c_str());
    }
    if (!outcome.m_bInstallStarted) {
        return Format(L"%s end before the install%s", PLAN_LEAD, asked.c_str());
    }
    return Format(L"%s install (%s) if every removal and the installer succeed%s", PLAN_LEAD,
                  KindAndReplaced(outcome).c_str(), asked.c_str());
}

}  // namespace oldscan
