// Start-up and shutdown of a run.
#pragma once

#include <windows.h>

#include <string>

namespace oldscan {

// The whole run; returns the exit code: 0, or with option E the outcome code.
int RunOldscan(HINSTANCE hInstance, const wchar_t* commandLine);

}  // namespace oldscan
