#include "app/CrashDump.h"

#include <dbghelp.h>
#include <shlobj.h>

#include "system/Folders.h"
#include "system/Handles.h"
#include "system/SystemLibrary.h"
#include "system/Text.h"

namespace oldscan {

std::wstring g_strDumpFolder;
std::wstring g_strDumpPrefix;

static const MINIDUMP_TYPE DUMP_TYPE = static_cast<MINIDUMP_TYPE>(MiniDumpScanMemory |
                                                                  MiniDumpWithIndirectlyReferencedMemory);

// Keeps the dump small: only modules that memory refers to are written whole.
static BOOL CALLBACK MiniDumpCallback(PVOID, const PMINIDUMP_CALLBACK_INPUT input,
                                      PMINIDUMP_CALLBACK_OUTPUT output)
{
    if (input == nullptr || output == nullptr) {
        return FALSE;
    }
    switch (input->CallbackType) {
    case ModuleCallback:
        if ((output->ModuleWriteFlags & ModuleReferencedByMemory) == 0) {
            output->ModuleWriteFlags &= ~static_cast<ULONG>(ModuleWriteModule);
        }
        return TRUE;
    case IncludeThreadCallback:
    case IncludeModuleCallback:
    case ThreadCallback:
    case ThreadExCallback:
        return TRUE;
    default:
        return FALSE;
    }
}

std::wstring BuildDumpFileName(const std::wstring& prefix, const SYSTEMTIME& t, DWORD processId)
{
    return Format(L"\\%s_%04d%02d%02d_%02d_%02d_%02d_%d.dmp", prefix.c_str(), t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, static_cast<int>(processId));
}

void WriteMiniDump(EXCEPTION_POINTERS* exceptionPointers)
{
    using WriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                      PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
    std::wstring folder = g_strDumpFolder.empty() ? QueryProgramFolder() : g_strDumpFolder;
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    const std::wstring name = BuildDumpFileName(g_strDumpPrefix, now, ::GetCurrentProcessId());

    // SHCreateDirectoryExW wants no trailing backslash and creates the parents.
    std::wstring toCreate = folder;
    while (toCreate.size() > 3 && toCreate.back() == L'\\') {
        toCreate.pop_back();
    }
    if (::GetFileAttributesW(toCreate.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ::SHCreateDirectoryExW(nullptr, toCreate.c_str(), nullptr);
    }
    const std::wstring path = folder + name;
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return;
    }
    CSystemLibrary dbghelp(L"dbghelp.dll");
    auto writeDump = dbghelp.Get<WriteDumpFn>("MiniDumpWriteDump");
    if (writeDump == nullptr) {
        return;
    }
    MINIDUMP_EXCEPTION_INFORMATION exception = {};
    exception.ThreadId = ::GetCurrentThreadId();
    exception.ExceptionPointers = exceptionPointers;
    exception.ClientPointers = FALSE;
    MINIDUMP_CALLBACK_INFORMATION callback = {};
    callback.CallbackRoutine = MiniDumpCallback;
    callback.CallbackParam = nullptr;
    writeDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.Get(), DUMP_TYPE,
              exceptionPointers != nullptr ? &exception : nullptr, nullptr, &callback);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exceptionPointers)
{
    WriteMiniDump(exceptionPointers);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace oldscan
