#include "app/Entry.h"

#include "app/CommandLine.h"
#include "app/CrashDump.h"
#include "system/Log.h"
#include "system/ModuleVersion.h"
#include "app/RunContext.h"
#include "app/RunEffects.h"
#include "app/RunFlow.h"
#include "app/RunOutcome.h"
#include "app/RunPlan.h"
#include "setup/SingleChecker.h"
#include "system/GdiplusLibrary.h"

namespace oldscan {

int RunOldscan(HINSTANCE hInstance, const wchar_t* commandLine)
{
    const std::wstring fileVersion = GetModuleVersion(MODULE_FILE_VERSION);
    std::wstring dumpFolder = GetLogFolder();
    if (!dumpFolder.empty()) {
        dumpFolder.pop_back();
    }
    g_strDumpFolder = dumpFolder;
    g_strDumpPrefix = L"Oldscan_" + fileVersion;
    ::SetUnhandledExceptionFilter(CrashFilter);

    CGdiplusSession graphics;
    if (!graphics.IsStarted()) {
        return 0;
    }
    {
        CRunContext context;
        context.m_hInstance = hInstance;
        ParseCommandLine(&context, commandLine != nullptr ? commandLine : L"");
        PrepareLogFile();
        const bool plan = context.m_bPlanOnly != 0;
        CRunEffects effects(plan);
        const int setupIniWarnings = plan ? WritePlanStart(&context) : 0;
        // The turn is held to the end, the outcome line included.
        CCheckerTurn turn;
        CRunOutcome outcome;
        if (WaitForCheckerTurn(&turn, outcome)) {
            outcome = RunFlow(&context);
        }
        outcome.m_nSetupIniWarnings = setupIniWarnings;
        // A real run lets its recovery records go once its outcome is logged;
        // a plan's log ends with its outcome line, so it lets them go before.
        if (plan) {
            EndRun(&context, outcome);
        }
        WriteRunOutcome(outcome, plan);
        if (!plan) {
            EndRun(&context, outcome);
        }
        graphics.Shutdown();
    }
    return 0;
}

}  // namespace oldscan
