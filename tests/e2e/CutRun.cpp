#include "CutRun.h"

#include <string>

#include "Scenario.h"
#include "TestSupport.h"

namespace oldscan {
namespace test {

namespace {

const DWORD POLL_MS = 2;
const DWORD LEFTOVER_LIMIT_MS = 20000;
const DWORD SHORTEST_GAP_MS = 20;  // a shorter gap has no "between" a poll can hit
const DWORD LONG_GAP_MS = 200;

class CHandle {
public:
    explicit CHandle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~CHandle()
    {
        if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
        }
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// The log's size without opening it: the checker opens it for each line
// without sharing, and a handle of ours would make it lose that line.
LONGLONG LogSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Lines of the UTF-16LE log, read while the checker stands still: it opens
// the log for each line without sharing, and would lose a line written while
// a handle of ours is open. -1 when the checker holds the file itself.
int CountLogLines(const std::wstring& path, HANDLE checkerThread)
{
    ::SuspendThread(checkerThread);
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    ::GetThreadContext(checkerThread, &context);  // returns once the thread has really stopped
    std::string bytes;
    bool opened = false;
    {
        CHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        opened = file.Get() != INVALID_HANDLE_VALUE;
        char buffer[65536];
        DWORD read = 0;
        while (opened && ::ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
            bytes.append(buffer, read);
        }
    }
    ::ResumeThread(checkerThread);
    if (!opened) {
        return -1;
    }
    int lines = 0;
    for (size_t i = 0; i + 3 < bytes.size(); i += 2) {
        if (bytes.compare(i, 4, std::string("\r\0\n\0", 4)) == 0) {
            ++lines;
        }
    }
    return lines;
}

// The byte offsets at which each line of the finished log ends.
std::vector<LONGLONG> LineEnds(const std::wstring& path)
{
    const std::string bytes = ReadFileBytes(path);
    std::vector<LONGLONG> ends;
    for (size_t i = 0; i + 3 < bytes.size(); i += 2) {
        if (bytes.compare(i, 4, std::string("\r\0\n\0", 4)) == 0) {
            ends.push_back(static_cast<LONGLONG>(i + 4));
        }
    }
    return ends;
}

bool JobIsEmpty(HANDLE job)
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof(info), nullptr)) {
        return true;
    }
    return info.ActiveProcesses == 0;
}

// Under Wine a child whose parent is ended while the child is still being
// created never finishes starting (Windows has no such window): what is left
// of the job after the limit is ended too, as if it had never started.
bool WaitForLeftovers(HANDLE job)
{
    const DWORD start = ::GetTickCount();
    while (!JobIsEmpty(job)) {
        if (::GetTickCount() - start > LEFTOVER_LIMIT_MS) {
            ::TerminateJobObject(job, 98);
            return false;
        }
        ::Sleep(20);
    }
    return true;
}

struct SizeSample {
    DWORD atMs;
    LONGLONG size;
};

}  // namespace

std::string CutPoint::Describe() const
{
    const std::string delay = delayMs != 0 ? " + " + std::to_string(delayMs) + " ms" : "";
    return "cut after line " + std::to_string(afterLines) + delay;
}

CheckerRun RunChecker(const std::wstring& packageFolder, const std::wstring& arguments, const CutPoint* cut)
{
    CheckerRun result;
    const std::wstring program = packageFolder + L"\\Oldscan.exe";
    const std::wstring log = OldscanLogPath();
    ::DeleteFileW(log.c_str());
    if (!::CopyFileW(BinPath(L"Oldscan.exe").c_str(), program.c_str(), FALSE)) {
        return result;
    }
    CHandle job(::CreateJobObjectW(nullptr, nullptr));
    std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? std::wstring() : L" " + arguments);
    commandLine.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (job.Get() == nullptr || !::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                                                  nullptr, packageFolder.c_str(), &si, &pi)) {
        return result;
    }
    CHandle process(pi.hProcess);
    CHandle thread(pi.hThread);
    ::AssignProcessToJobObject(job.Get(), process.Get());
    const DWORD start = ::GetTickCount();
    ::ResumeThread(thread.Get());

    std::vector<SizeSample> samples;
    LONGLONG lastSize = 0;
    DWORD lineSeenAt = 0;
    bool lineSeen = false;
    while (::WaitForSingleObject(process.Get(), POLL_MS) == WAIT_TIMEOUT) {
        const DWORD now = ::GetTickCount() - start;
        if (now > RUN_LIMIT_MS) {
            break;
        }
        const LONGLONG size = LogSize(log);
        if (size != lastSize) {
            samples.push_back({now, size});
            const int lines = cut != nullptr && !lineSeen ? CountLogLines(log, thread.Get()) : 0;
            // Read again at the next poll when the checker held the file.
            lastSize = lines < 0 ? -1 : size;
            if (cut != nullptr && lines >= cut->afterLines) {
                lineSeen = true;
                lineSeenAt = now;
            }
        }
        if (lineSeen && now - lineSeenAt >= cut->delayMs) {
            ::TerminateProcess(process.Get(), 99);
            result.cut = true;
            break;
        }
    }
    ::WaitForSingleObject(process.Get(), RUN_LIMIT_MS);
    ::GetExitCodeProcess(process.Get(), &result.exitCode);
    result.leftoversEnded = !WaitForLeftovers(job.Get());
    if (cut == nullptr) {
        for (LONGLONG end : LineEnds(log)) {
            DWORD at = ::GetTickCount() - start;
            for (const SizeSample& sample : samples) {
                if (sample.size >= end) {
                    at = sample.atMs;
                    break;
                }
            }
            result.lineTimesMs.push_back(at);
        }
    }
    return result;
}

std::vector<CutPoint> CutPointsOf(const std::vector<DWORD>& lineTimesMs, int firstLine, size_t limit)
{
    std::vector<CutPoint> all;
    for (size_t i = static_cast<size_t>(firstLine); i < lineTimesMs.size(); ++i) {
        CutPoint after;
        after.afterLines = static_cast<int>(i) + 1;
        all.push_back(after);
        const DWORD gap = i + 1 < lineTimesMs.size() ? lineTimesMs[i + 1] - lineTimesMs[i] : 0;
        // A long gap (an uninstaller, msiexec) is cut at a quarter and three
        // quarters too.
        const DWORD quarters = gap >= LONG_GAP_MS ? 3 : gap >= SHORTEST_GAP_MS ? 1 : 0;
        for (DWORD q = 1; q <= quarters; ++q) {
            CutPoint between = after;
            between.delayMs = quarters == 1 ? gap / 2 : gap * q / 4;
            all.push_back(between);
        }
    }
    if (all.size() <= limit) {
        return all;
    }
    std::vector<CutPoint> spread;
    for (size_t k = 0; k < limit; ++k) {
        spread.push_back(all[k * all.size() / limit]);
    }
    return spread;
}

}  // namespace test
}  // namespace oldscan
