// The run between start-up and shutdown: load both product descriptions,
// classify, ask, and call exactly one installation path.
#pragma once

namespace oldscan {

struct CRunContext;
class CCheckerTurn;

// Right after the log is ready: 1 once no other checker runs (a plan only
// says whether one does); 0 when another one still runs at the limit.
int WaitForCheckerTurn(CRunContext* context, CCheckerTurn* turn);

// 1 when both descriptions exist and the package description loaded.
int InitProductInfo(CRunContext* context);

void DispatchUpdate(CRunContext* context);

// After the outcome line: once the run's strategy is done, what it kept on
// disk for a run cut off goes.
void EndRun(CRunContext* context);

}  // namespace oldscan
