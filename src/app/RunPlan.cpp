/*
 * Logs the options a plan runs with and the setup.ini path, then checks that file and passes the
 * warning count back.
 */
#include "app/RunPlan.h"

#include "system/Log.h"
#include "app/RunContext.h"
#include "product/SetupIni.h"
#include "product/SetupIniCheck.h"
#include "system/Text.h"

namespace oldscan {

int WritePlanStart(const CRunContext* context)
{
    // "one user" is not a flag of its own: any non-empty m_strExtraProps logs 1.
    WriteLog(L"this run only plans: it runs the real run's steps on the registry and files as they are now, "
             L"holds back every change and writes \"would ...\" for it; silent:%d, one user:%d, "
             L"user information:\"%s\", installer log option:\"%s\"",
             context->m_bSilent, context->m_strExtraProps.empty() ? 0 : 1, context->m_strUserInfo.c_str(),
             context->m_strInstallLogPath.c_str());
    // Fetched once, so the path logged is the path checked.
    const std::wstring iniPath = GetSetupIniPath();
    WriteLog(L"setup.ini: %s", iniPath.c_str());
    return CheckSetupIni(iniPath);
}

}  // namespace oldscan
