// The run between start-up and shutdown: load both product descriptions,
// classify, ask, and call exactly one installation path.
#pragma once

namespace oldscan {

struct CRunContext;

// 1 when both descriptions exist and the package description loaded.
int InitProductInfo(CRunContext* context);

void DispatchUpdate(CRunContext* context);

// After the outcome line: once the run's strategy is done, what it kept on
// disk for a run cut off goes.
void EndRun(CRunContext* context);

}  // namespace oldscan
