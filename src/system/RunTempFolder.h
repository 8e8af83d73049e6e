// The temporary folder the checker writes its log, the installer's log and a
// dump into. The shared "<Windows>\Temp" of a system-account run lets every
// user create files and folders, and so may any other folder a TEMP names;
// in such a folder the checker works in a folder that only the
// administrators and the system can write.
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
    // IsProtectedFolder of each answer: owned by a trusted account, and no
    // one else may write into it.
    bool tempPathProtected = false;
    bool tempPath2Protected = false;
};

struct STempFolderChoice {
    std::wstring folder;           // ending in a backslash
    bool ownFolderNeeded = false;  // `folder` is shared: work in a protected folder inside it
    bool judgedByRights = false;   // shared by its rights alone, not by its path
};

// The folder the system offers (GetTempPath2W before GetTempPathW, else
// "<Windows>\Temp"), and whether it is shared: the shared one by its path,
// or any folder that is not protected by its owner and DACL.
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
