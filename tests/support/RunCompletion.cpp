// Tells the harness that the test program came to the end of its tests.
//
// A test program that dies abruptly (a stack overflow, a fault that Wine
// turns into an exit, a test that ends the process) can leave an exit code
// of 0 behind, which would read as a pass. The harness names a marker file
// in OLDSCAN_RUN_MARKER; it is written only after the last test has run, and
// a run without it fails. The variable is taken out of this process's
// environment at once, so test programs started by a test never write it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring TakeMarkerPath()
{
    wchar_t buffer[MAX_PATH * 2] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"OLDSCAN_RUN_MARKER", buffer, MAX_PATH * 2);
    ::SetEnvironmentVariableW(L"OLDSCAN_RUN_MARKER", nullptr);
    return (length > 0 && length < MAX_PATH * 2) ? std::wstring(buffer, length) : std::wstring();
}

class RunCompletionMarker : public ::testing::Environment {
public:
    explicit RunCompletionMarker(std::wstring path) : m_path(std::move(path)) {}

    void TearDown() override
    {
        if (m_path.empty()) {
            return;
        }
        HANDLE file = ::CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
        }
    }

private:
    std::wstring m_path;
};

// Registered before main runs; gtest_main then calls RUN_ALL_TESTS.
const ::testing::Environment* const g_marker =
    ::testing::AddGlobalTestEnvironment(new RunCompletionMarker(TakeMarkerPath()));

}  // namespace
