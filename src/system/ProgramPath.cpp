#include "system/ProgramPath.h"

#include <windows.h>

#include "system/Folders.h"

namespace oldscan {

static bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// A colon in a bare name would name a drive or a stream of a file.
static bool HasFolder(const std::wstring& name)
{
    return name.find_first_of(L"\\/:") != std::wstring::npos;
}

static bool HasExtension(const std::wstring& name)
{
    const size_t folderEnd = name.find_last_of(L"\\/:");
    const size_t dot = name.rfind(L'.');
    return dot != std::wstring::npos && (folderEnd == std::wstring::npos || dot > folderEnd);
}

static std::wstring ExistingFile(const std::wstring& path)
{
    const std::wstring file = HasExtension(path) ? path : path + L".exe";
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::wstring();
    }
    return file;
}

static std::wstring InFolder(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty()) {
        return std::wstring();
    }
    return ExistingFile(IsSeparator(folder.back()) ? folder + name : folder + L"\\" + name);
}

static ProgramLookup LookUp(const std::wstring& program, std::wstring& fullPath)
{
    fullPath.clear();
    if (program.empty()) {
        return PROGRAM_NOT_NAMED;
    }
    if (!HasFolder(program)) {
        fullPath = InFolder(QuerySystemFolder(), program);
        if (fullPath.empty()) {
            fullPath = InFolder(QuerySharedWindowsFolder(), program);
        }
        return fullPath.empty() ? PROGRAM_NOT_IN_SYSTEM_FOLDERS : PROGRAM_FOUND;
    }
    if (!IsFullPath(program)) {
        return PROGRAM_NOT_FULL_PATH;
    }
    fullPath = ExistingFile(program);
    return fullPath.empty() ? PROGRAM_NOT_FOUND : PROGRAM_FOUND;
}

std::wstring FindProgramFile(const std::wstring& program)
{
    std::wstring fullPath;
    LookUp(program, fullPath);
    return fullPath;
}

static void Found(SProgramCommand& result, const std::wstring& program, const std::wstring& fullPath,
                  const std::wstring& arguments)
{
    result.lookup = PROGRAM_FOUND;
    result.program = program;
    result.fullPath = fullPath;
    result.commandLine = L"\"" + fullPath + L"\"" + arguments;
}

static SProgramCommand ResolveQuoted(const std::wstring& commandLine)
{
    SProgramCommand result;
    const size_t close = commandLine.find(L'"', 1);
    if (close == std::wstring::npos) {
        result.program = commandLine;
        return result;
    }
    const std::wstring program = commandLine.substr(1, close - 1);
    std::wstring fullPath;
    result.lookup = LookUp(program, fullPath);
    result.program = program;
    if (result.lookup == PROGRAM_FOUND) {
        Found(result, program, fullPath, commandLine.substr(close + 1));
        result.programsNamed.push_back(fullPath);
        result.programsFound = 1;
    }
    return result;
}

// Unquoted, CreateProcessW takes the words up to the first blank, then up to
// the second, and so on, until they name a file ("C:\Program Files\x.exe /x").
// Every run of words is tried here, each looked up as above, never in the
// search path. A shorter one ("C:\Program.exe") lies in a folder above the
// program's own, a longer one ("uninst.exe -x") beside it: anybody who may
// create files in either folder can plant it, so only a command whose words
// name one program is taken.
static SProgramCommand ResolveUnquoted(const std::wstring& commandLine)
{
    SProgramCommand result;
    bool first = true;
    size_t end = 0;
    for (;;) {
        end = commandLine.find_first_of(L" \t", end);
        const std::wstring candidate = commandLine.substr(0, end);
        if (!candidate.empty()) {
            std::wstring fullPath;
            const ProgramLookup lookup = LookUp(candidate, fullPath);
            if (lookup == PROGRAM_FOUND) {
                const std::wstring arguments = end == std::wstring::npos ? std::wstring() : commandLine.substr(end);
                Found(result, candidate, fullPath, arguments);
                result.programsNamed.push_back(fullPath);
            } else if (first && result.programsNamed.empty()) {
                // A full path may go on past its first blank: name all of it.
                result.lookup = lookup;
                result.program = lookup == PROGRAM_NOT_FOUND ? commandLine : candidate;
            }
            first = false;
        }
        if (end == std::wstring::npos) {
            break;
        }
        ++end;
    }
    result.programsFound = static_cast<int>(result.programsNamed.size());
    if (result.programsFound > 1) {
        result.lookup = PROGRAM_AMBIGUOUS;
        result.program = commandLine;
        result.fullPath.clear();
        result.commandLine.clear();
    }
    return result;
}

SProgramCommand ResolveProgramCommand(const std::wstring& commandLine)
{
    if (commandLine.empty()) {
        return SProgramCommand();
    }
    SProgramCommand result = commandLine[0] == L'"' ? ResolveQuoted(commandLine) : ResolveUnquoted(commandLine);
    result.given = commandLine;
    return result;
}

}  // namespace oldscan
