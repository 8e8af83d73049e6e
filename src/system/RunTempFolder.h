// The temporary folder the checker writes its log, the installer's log and a
// dump into. The shared "<Windows>\Temp" of a system-account run lets every
// user create files and folders, so there the checker works in a folder that
// only the administrators and the system can write.
#pragma once

#include <windows.h>

#include <string>

namespace oldscan {

// What the system reports, as the decision takes it.
struct STempFolderFacts {
    std::wstring tempPath;        // GetTempPathW (final form), empty when none
    bool hasTempPath2 = false;    // GetTempPath2W exists (bound at run time)
    std::wstring tempPath2;       // its answer: "<Windows>\SystemTemp\" for the system account
    std::wstring windowsFolder;   // without a trailing backslash
};

struct STempFolderChoice {
    std::wstring folder;           // ending in a backslash
    bool ownFolderNeeded = false;  // `folder` is shared: work in a protected folder inside it
};

// The folder the system offers (GetTempPath2W before GetTempPathW, else
// "<Windows>\Temp"), and whether it is the shared one.
STempFolderChoice ChooseTempFolder(const STempFolderFacts& facts);

// Whether no allowed entry of the DACL lets anyone but the administrators,
// the system or `self` write, append, delete or change permissions. A null
// DACL grants everything to everyone.
bool OnlyTrustedMayWrite(const ACL* dacl, PSID self);

// The folder of the run, ending in a backslash; `note` says why it is what
// it is when it is not simply the system's answer (for the log, which
// cannot write before it knows its folder). Empty when no protected folder
// could be had.
std::wstring PrepareRunTempFolder(std::wstring& note);

}  // namespace oldscan
