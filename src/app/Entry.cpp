#include "app/Entry.h"

#include "app/CommandLine.h"
#include "app/CrashDump.h"
#include "app/LastRunRecord.h"
#include "system/Log.h"
#include "system/ModuleVersion.h"
#include "app/RunContext.h"
#include "app/RunEffects.h"
#include "app/RunFlow.h"
#include "app/RunOutcome.h"
#include "app/RunPlan.h"
#include "setup/SingleChecker.h"
#include "system/ConsoleSession.h"
#include "system/GdiplusLibrary.h"
#include "system/RunIdentity.h"
#include "system/UserVisibility.h"

namespace oldscan {

// The first line of every run, plan or not, so that runs appended to one
// log can be told apart.
static void WriteRunHeader(const std::wstring& fileVersion, const std::wstring& commandLine)
{
    WriteLogWithoutPrefix(L"Oldscan %s, command line:%s, account:%s, session:%u, temporary folder:%s",
                          fileVersion.c_str(), commandLine.c_str(), QueryProcessAccount().c_str(),
                          static_cast<unsigned int>(QueryProcessSession()), GetLogFolder().c_str());
}

// The run goes quiet because nobody can see it: one line, in the plan too.
static void NoteProgramsQuiet(const CRunContext& context)
{
    if (!context.m_bSilent && context.QuietPrograms()) {
        WriteLog(L"No user can see this run (%s): the programs it starts run quietly, as with -S",
                 DescribeUserVisibility(context.m_visibility.visibility));
    }
}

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

    // Read before anything can end the run: a deployment tool that asked for
    // the outcome code never takes a run that did nothing for a success.
    const std::wstring commandText = commandLine != nullptr ? commandLine : L"";
    CRunContext context;
    context.m_hInstance = hInstance;
    ParseCommandLine(&context, commandText);
    // Whether a user can see the run, asked once: a program started with its
    // own windows where nobody sees them would wait for ever, so the programs
    // the run starts get their quiet forms, as with -S (QuietPrograms). The
    // consent questions keep -S alone.
    context.m_visibility = AskRunVisibility();
    CGdiplusSession graphics;
    if (!graphics.IsStarted()) {
        return context.m_bExitWithOutcome ? OUTCOME_FAILED : 0;
    }
    int exitCode = 0;
    {
        PrepareLogFile();
        WriteRunHeader(fileVersion, commandText);
        NoteProgramsQuiet(context);
        const bool plan = context.m_bPlanOnly != 0;
        CRunEffects effects(plan);
        const int setupIniWarnings = plan ? WritePlanStart(&context) : 0;
        // The turn is held to the end, the outcome line included.
        CCheckerTurn turn;
        CRunOutcome outcome;
        if (WaitForCheckerTurn(&turn, outcome)) {
            // Asked once the turn is ours: a wait for another checker may
            // outlast a logon at the console.
            context.m_consoleToken = AskConsoleUserToken();
            outcome = RunFlow(&context);
        }
        outcome.m_nSetupIniWarnings = setupIniWarnings;
        // A real run lets its recovery records go once its outcome is logged;
        // a plan's log ends with its outcome line, so it lets them go before.
        if (plan) {
            EndRun(&context, outcome);
        }
        const SOutcomeLine line = WriteRunOutcome(outcome, plan);
        if (!plan) {
            EndRun(&context, outcome);
            WriteLastRunRecord(&context, line);
        }
        exitCode = context.m_bExitWithOutcome ? line.code : 0;
        graphics.Shutdown();
    }
    return exitCode;
}

}  // namespace oldscan
