// Reads what the Probe fixture recorded about how it was started.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "TestSupport.h"

namespace oldscan {
namespace test {

// The record is in the probe's own temporary folder: `folder`, or the prefix's.
inline std::map<std::string, std::string> ReadProbeRecord(DWORD processId, const std::wstring& folder = std::wstring())
{
    const std::string text = ReadFileBytes((folder.empty() ? TempFolder() : folder) + L"\\probe-" +
                                           std::to_wstring(processId) + L".txt");
    std::map<std::string, std::string> record;
    for (const auto& line : NameValueLines(text)) {
        record[line.first] = line.second;
    }
    return record;
}

// Waits for a started process and closes its handles.
inline void WaitAndClose(PROCESS_INFORMATION& pi)
{
    ::WaitForSingleObject(pi.hProcess, 60000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
}

}  // namespace test
}  // namespace oldscan
