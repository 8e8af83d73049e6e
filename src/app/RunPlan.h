// Plan only (option P): the run reads setup.ini and the registry as a real
// run does, classifies, and writes to the log what a real run would do; it
// shows no dialog and removes, copies, installs and writes nothing but the
// log. The plan takes its command lines and keys from the same builders the
// real steps use, so the two cannot say different things.
#pragma once

#include <string>

namespace oldscan {

struct CRunContext;

// Whether another checker runs: a real run waits for it; the plan does not.
void WriteCheckerTurnPlan(bool anotherRunning);

// The plan's first lines, and the check of setup.ini.
void WritePlanStart(const CRunContext* context);

// What a real run would first put back of a run that was cut off.
void WriteRecoveryPlan(const CRunContext* context);

// setup.ini could not give the package codes: a real run stops at dialog 109.
void WritePackageErrorPlan();

// What a real run of this status would do, step by step.
void WriteRunPlan(CRunContext* context, unsigned int status);

// One "setup.ini warning:" line per problem a setup engineer would want to
// know about before shipping; warnings only, the run goes on as ever.
void CheckSetupIni(const std::wstring& iniPath);

// The program a command line starts, as the launcher finds it (its full
// path), or why it would not be started.
std::wstring ResolvePlannedProgram(const std::wstring& commandLine);
bool IsPlannedProgramStartable(const std::wstring& commandLine);

}  // namespace oldscan
