// The run between start-up and shutdown: load both product descriptions,
// classify, ask, and call exactly one installation path.
#pragma once

namespace oldscan {

struct CRunContext;

// 1 when both descriptions exist and the package description loaded.
int InitProductInfo(CRunContext* context);

void DispatchUpdate(CRunContext* context);

// After the outcome line: what the run kept on disk for a cut-off run goes.
void EndRun(CRunContext* context);

}  // namespace oldscan
