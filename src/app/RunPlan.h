// Plan only (option P): the run is the real run's own code, from
// InitProductInfo to the end, with the plan's effects installed
// (app/RunEffects.h), so every line it writes is a line the real run would
// write, prefixed "Plan: ", and each change held back adds its "would ..."
// line. What is left here only words the plan's own lines.
#pragma once

#include <string>

namespace oldscan {

struct CRunContext;
struct CRunOutcome;

// The plan's first lines, and the check of setup.ini.
void WritePlanStart(const CRunContext* context);

// The code and the words of the plan's outcome line for what the run did with
// its hands tied. In a plan msiexec answers 0: a package the check found
// not installable gives its own code, as the real msiexec would.
int PlanOutcomeCode(const CRunOutcome& outcome);
std::wstring PlanOutcomeText(const CRunOutcome& outcome);

}  // namespace oldscan
