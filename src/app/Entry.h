// Start-up and shutdown of a run.
#pragma once

#include <windows.h>

#include <string>

namespace oldscan {

// The whole run; returns the exit code, which is 0 on every path.
int RunOldscan(HINSTANCE hInstance, const wchar_t* commandLine);

}  // namespace oldscan
