// Cutting a real run of the checker off: the release Oldscan.exe started
// from its package folder inside a job object, ended with TerminateProcess
// once its log holds a given number of lines (and, if asked, a delay later),
// then everything it started (uninstallers, msiexec) waited for, as a
// machine that lost only the checker would leave them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace oldscan {
namespace test {

struct CutPoint {
    int afterLines = 0;   // the number of log lines that must have appeared
    DWORD delayMs = 0;    // waited after that before the cut
    std::string Describe() const;
};

struct CheckerRun {
    bool cut = false;       // ended by the fixture rather than by itself
    DWORD exitCode = ~0u;
    bool leftoversEnded = false;  // a process it started was still there at the limit and was ended
    // When each line of the log had appeared, in milliseconds since the
    // start (only for a run that was not cut).
    std::vector<DWORD> lineTimesMs;
};

// Runs the checker with `arguments` in `packageFolder`; `cut` null: to its
// end, with the times of the log lines taken.
CheckerRun RunChecker(const std::wstring& packageFolder, const std::wstring& arguments, const CutPoint* cut);

// The cut points of a run whose log lines appeared at `lineTimesMs`: right
// after each line from `firstLine` (0-based) on, and halfway to the next
// where the gap is long enough to land between the two (at its quarters
// where it is long); at most `limit`, spread evenly over the run.
std::vector<CutPoint> CutPointsOf(const std::vector<DWORD>& lineTimesMs, int firstLine, size_t limit);

}  // namespace test
}  // namespace oldscan
