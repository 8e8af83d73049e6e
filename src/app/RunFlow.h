// The run between start-up and shutdown: load both product descriptions,
// classify, ask, and call exactly one installation path. The same code runs
// for a plan (option P): only the effects it goes through differ.
#pragma once

namespace oldscan {

struct CRunContext;
struct CRunOutcome;
class CCheckerTurn;

// Right after the log is ready: 1 once no other checker runs; 0, with the
// stop in `outcome`, when another one still runs at the limit.
int WaitForCheckerTurn(CCheckerTurn* turn, CRunOutcome& outcome);

// 1 when both descriptions exist and the package description loaded; a stop
// goes into `outcome`.
int InitProductInfo(CRunContext* context, CRunOutcome& outcome);

// What the installation path did.
CRunOutcome DispatchUpdate(CRunContext* context);

// Both, as the entry runs them.
CRunOutcome RunFlow(CRunContext* context);

// After the outcome line: once the run's strategy is done, what it kept on
// disk for a run cut off goes.
void EndRun(CRunContext* context, const CRunOutcome& outcome);

}  // namespace oldscan
