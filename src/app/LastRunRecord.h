// How the last real run ended, where inventory and deployment tools look
// without opening a log: HKLM\Software\Quillon Inc.\Oldscan in the program's
// own view, which on 64-bit Windows is
// HKLM\Software\WOW6432Node\Quillon Inc.\Oldscan.
#pragma once

namespace oldscan {

struct CRunContext;
struct SOutcomeLine;

// After the outcome line of a real run (a plan writes nothing there):
// LastOutcome (DWORD), LastOutcomeText, LastRunTime (UTC, ISO 8601),
// CheckerVersion, PackageProductCode, PackageVersion and LogFile. A value
// that cannot be written is a log line, never a failed run.
void WriteLastRunRecord(const CRunContext* context, const SOutcomeLine& line);

}  // namespace oldscan
