// Starting the programs of the run and waiting for them: the real processes,
// or a plan's, which names each program it would start and answers as if it
// had done its work (system/PlanProcesses.h). The entry installs the one of
// the run before any step runs.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "system/ProgramPath.h"
#include "system/RegKey.h"

namespace oldscan {

// A process the run started.
class IStartedProcess {
public:
    virtual ~IStartedProcess() = default;
    virtual DWORD Id() const = 0;
    virtual bool CreationTime(FILETIME& created) const = 0;
    // Without a time limit.
    virtual void Wait() = 0;
    virtual bool ExitCode(DWORD& code) const = 0;
};

// A text value a program writes.
struct SExpectedValue {
    SRegKey key;
    std::wstring name;
    std::wstring text;
};

// What a program does when it succeeds, as far as the run looks at it
// afterwards: the registry keys that are gone (an uninstaller's own entry)
// and the values that are there (what an installed package registers), and
// the files it has put in place (full paths), and the folders where it puts
// files that only the program itself knows the place of.
struct SExpectedWork {
    std::vector<SRegKey> removedKeys;
    std::vector<SExpectedValue> writtenValues;
    std::vector<std::wstring> createdFiles;
    std::vector<std::wstring> unknownFolders;
};

// Asked only where the program is not really started (a plan), so that a
// real run never works out what it would not use.
using ExpectedWork = std::function<SExpectedWork()>;

// How a program is started: with the program's own environment, shown as
// `showWindow`, or with the machine's environment block and the logged-on
// user's profile folders (CreateProcessWithUserEnv).
enum ProcessEnvironment { PROCESS_OWN_ENVIRONMENT, PROCESS_USER_ENVIRONMENT };

struct SProcessEntry {
    DWORD processId = 0;
    DWORD parentId = 0;
};

// What is known of when a process started: its creation time, that no
// process has the id (it ended after the snapshot), or nothing (it may not
// be asked).
enum ProcessStart { PROCESS_START_KNOWN, PROCESS_START_ENDED, PROCESS_START_UNKNOWN };

class IProcessControl {
public:
    virtual ~IProcessControl() = default;
    // `program`: the program and the command line as ResolveProgramCommand
    // found them, once (system/ProgramPath.h); one not found is not started.
    // Null, with the last error set, when it was not started.
    // `tempFolder`: TEMP and TMP of a user's environment block (system/ProcessLauncher.h).
    virtual std::unique_ptr<IStartedProcess> Start(const SProgramCommand& program, const std::wstring& workingFolder,
                                                   WORD showWindow, ProcessEnvironment environment,
                                                   const std::wstring& tempFolder, const ExpectedWork& work) = 0;
    // The running processes; false when no snapshot can be taken.
    virtual bool Snapshot(std::vector<SProcessEntry>& processes) = 0;
    // When the process with that id started; `created` is set only when known.
    virtual ProcessStart StartOf(DWORD processId, FILETIME& created) = 0;
};

IProcessControl& ProcessControl();
// Installed by the entry once, before any step runs; null puts the real one back.
void InstallProcessControl(IProcessControl* control);

}  // namespace oldscan
