// The one object that carries a run from start to end.
#pragma once

#include <windows.h>

#include <string>

#include "system/ConsoleSession.h"
#include "system/UserVisibility.h"

namespace oldscan {

class CProductInfoReg;
class CProductInfoIni;

struct CRunContext {
    CRunContext() = default;
    ~CRunContext();
    CRunContext(const CRunContext&) = delete;
    CRunContext& operator=(const CRunContext&) = delete;

    HINSTANCE m_hInstance = nullptr;
    int m_bSilent = 0;  // option S: the consent questions are taken as agreed, the programs run quietly
    // Asked once per run: where nobody can see the run, the programs it
    // starts (msiexec, the uninstallers) run quietly, as with -S, for a
    // window of theirs would wait for a click nobody can give.
    SRunVisibility m_visibility;
    // -S, or nobody can see the run.
    int QuietPrograms() const { return (m_bSilent || m_visibility.visibility != VISIBLE_TO_USER) ? 1 : 0; }
    // Asked once per run, so that every removal, the install and a plan
    // decide the special case on the same answer.
    ConsoleUserToken m_consoleToken = CONSOLE_TOKEN_REFUSED;
    int m_bPlanOnly = 0;  // option P: write what the run would do, change nothing
    int m_bExitWithOutcome = 0;  // option E: the process exits with the outcome code
    CProductInfoReg* m_pProductReg = nullptr;  // owned
    CProductInfoIni* m_pProductIni = nullptr;  // owned
    std::wstring m_strExtraProps;
    std::wstring m_strInstallLogPath;
    std::wstring m_strUserInfo;
};

}  // namespace oldscan
