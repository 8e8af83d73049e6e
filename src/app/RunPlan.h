// Plan only (option P): the run is the real run's own code, from
// InitProductInfo to the end, with the plan's effects installed
// (app/RunEffects.h), so every line it writes is a line the real run would
// write, prefixed "Plan: ", and each change held back adds its "would ..."
// line. What is left here writes the plan's first lines; the outcome table
// (app/RunOutcome.cpp) words its outcome line.
#pragma once

#include <string>

namespace oldscan {

struct CRunContext;

// The plan's first lines, and the check of setup.ini; the number of
// warnings the check wrote.
int WritePlanStart(const CRunContext* context);

}  // namespace oldscan
