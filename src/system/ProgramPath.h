// The program a command line starts, found without the search order of
// CreateProcessW: that order looks in the starting program's own folder (a
// download folder) and the current directory first, where anybody may have
// put a look-alike.
#pragma once

#include <string>
#include <vector>

namespace oldscan {

enum ProgramLookup {
    PROGRAM_FOUND,
    PROGRAM_NOT_NAMED,              // empty, or an opening quote without its closing one
    PROGRAM_NOT_IN_SYSTEM_FOLDERS,  // named without a folder and not in the system folders
    PROGRAM_NOT_FULL_PATH,          // a folder relative to the current directory or drive
    PROGRAM_NOT_FOUND,              // a full path that names no file
    PROGRAM_AMBIGUOUS,              // unquoted, and more than one run of its words names a program
};

struct SProgramCommand {
    ProgramLookup lookup = PROGRAM_NOT_NAMED;
    std::wstring program;      // the program as the command line names it
    std::wstring fullPath;     // the file that runs; empty unless found
    std::wstring commandLine;  // "\"<fullPath>\"" and the arguments as given
    std::wstring given;        // the command line as given
    int programsFound = 0;     // runs of words of an unquoted command that name a program
    std::vector<std::wstring> programsNamed;  // their files, shortest run first
};

// The file that `program` names: a full path as it is, or, for a name without
// a folder, the file of that name in the system folder, else in the Windows
// folder. ".exe" is added to a name without an extension, as CreateProcessW
// does. Empty when there is no such file.
std::wstring FindProgramFile(const std::wstring& program);

// Splits off the program of `commandLine`: a quoted name, or else the one
// run of words up to a blank that names a program, found with
// FindProgramFile. When several runs name one, none is taken
// (PROGRAM_AMBIGUOUS): CreateProcessW would take the shortest, and whoever
// may create files in a folder on the way can plant either.
SProgramCommand ResolveProgramCommand(const std::wstring& commandLine);

}  // namespace oldscan
