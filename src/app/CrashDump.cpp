#include "app/CrashDump.h"

#include <dbghelp.h>
#include <shlobj.h>

#include "system/Handles.h"
#include "system/SafeFile.h"
#include "system/SystemLibrary.h"
#include "system/Text.h"

namespace oldscan {

std::wstring g_strDumpFolder;
std::wstring g_strDumpPrefix;

static const MINIDUMP_TYPE DUMP_TYPE = static_cast<MINIDUMP_TYPE>(MiniDumpScanMemory |
                                                                  MiniDumpWithIndirectlyReferencedMemory);

static const int DUMP_NAME_TRIES = 10;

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

std::wstring DumpFileNameTry(const std::wstring& name, int attempt)
{
    const size_t extension = name.rfind(L".dmp");
    if (attempt == 0 || extension == std::wstring::npos) {
        return name;
    }
    return name.substr(0, extension) + Format(L"_%d", attempt + 1) + name.substr(extension);
}

// The names are foreseeable, so one may be taken or be a planted link: a
// dump never replaces a file nor writes through a link, it takes the next
// free name.
static bool CreateDumpFile(const std::wstring& path, CSafeFile& file)
{
    for (int attempt = 0; attempt < DUMP_NAME_TRIES; ++attempt) {
        if (file.Open(DumpFileNameTry(path, attempt), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW) == FILE_USABLE) {
            return true;
        }
    }
    return false;
}

void WriteMiniDump(EXCEPTION_POINTERS* exceptionPointers)
{
    using WriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                      PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
    if (g_strDumpFolder.empty()) {
        // The run found no folder only it may write; the program's own
        // folder may be a download folder anyone can read and plant in.
        ::OutputDebugStringW(L"No crash dump written: the run has no protected temporary folder");
        return;
    }
    const std::wstring folder = g_strDumpFolder;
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
    CSafeFile file;
    if (!CreateDumpFile(folder + name, file)) {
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
