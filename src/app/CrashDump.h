// A minidump in the run's temporary folder (a new file, never one replaced) when the process meets an exception
// that nothing handles; the system's own handling then goes on.
#pragma once

#include <windows.h>

#include <string>

namespace oldscan {

// Set once at start-up, before the filter is installed; read only afterwards.
// An empty folder (the run has no protected temporary folder) writes no dump.
extern std::wstring g_strDumpFolder;
extern std::wstring g_strDumpPrefix;

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exceptionPointers);

// Writes one dump; `exceptionPointers` may be null (then no exception record).
void WriteMiniDump(EXCEPTION_POINTERS* exceptionPointers);

// "\<prefix>_YYYYMMDD_HH_MM_SS_<pid>.dmp"
std::wstring BuildDumpFileName(const std::wstring& prefix, const SYSTEMTIME& localTime, DWORD processId);

// The name of the attempt'th try at a dump file: the name itself, then
// "..._2.dmp", "..._3.dmp" and so on.
std::wstring DumpFileNameTry(const std::wstring& name, int attempt);

}  // namespace oldscan
