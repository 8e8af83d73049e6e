#include "app/Entry.h"

#include "app/CommandLine.h"
#include "app/CrashDump.h"
#include "app/Log.h"
#include "app/ModuleVersion.h"
#include "app/RunContext.h"
#include "app/RunFlow.h"
#include "app/RunOutcome.h"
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
        CCheckerTurn turn;
        if (WaitForCheckerTurn(&context, &turn) && InitProductInfo(&context)) {
            DispatchUpdate(&context);
        }
        WriteRunOutcome();
        EndRun(&context);
        graphics.Shutdown();
    }
    return 0;
}

}  // namespace oldscan
