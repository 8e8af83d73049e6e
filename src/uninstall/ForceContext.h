// The context of one forced job: what is known about the product that is
// removed by force (or whose service is installed by force), the table of
// where the streamer's server editions keep their executables, the log prefix
// of the forced work and the hidden process runner its steps share.
#pragma once

#include <windows.h>

#include <string>

namespace oldscan {

// Rows of the server table (the server type).
static const int SERVER_TYPE_SECOND_GENERATION = 0;
static const int SERVER_TYPE_BUSINESS = 1;
static const int SERVER_TYPE_REMOTE_SERVER = 2;  // business edition registered as the remote server's PRODUCTID
static const int SERVER_TYPE_SERVICE_INSTALL = 3;
static const int SERVER_TYPE_COUNT = 4;
static const int SERVER_TYPE_NONE = 4;

struct SServerInfo {
    const wchar_t* folder;             // subfolder of the install location
    const wchar_t* serviceExecutable;  // in that folder
    const wchar_t* settingsName;       // below the maker's key in HKLM and HKCU; null when the row names none
};

extern const SServerInfo SERVER_TABLE[SERVER_TYPE_COUNT];

// ExecuteProcess results.
static const int EXECUTE_STARTED = 0;
static const int EXECUTE_NOT_STARTED = 6;

// A forced-work message holds at most 510 characters; a longer one is cut.
static const size_t FORCE_LOG_MESSAGE_CHARS = 511;

// Writes "[ForceUinst] <message>" to the log; printf-style, %s takes wide text.
void ForceLog(const wchar_t* format, ...);

// Starts the command line with its window hidden, in the current directory,
// and waits for it without a time limit. TRUE when it could be started.
BOOL RunProcessAndWait(const std::wstring& commandLine);

// A folder as registered, in the form the forced work builds on: forward
// slashes become backslashes, trailing backslashes go.
std::wstring NormalizedFolder(std::wstring path);

// Whether the text can be the name of one file or folder: not empty, not made
// of dots alone, and none of the characters Windows refuses in a name (both
// path separators, the drive colon and the quotation mark among them).
bool IsPlainFileName(const std::wstring& name);

// Whether a normalized folder can be built on: absolute, and every part below
// its drive or share a plain name. So it holds no quotation mark that would
// end a quoted program path, and no "." or ".." that would lead elsewhere.
bool IsUsableFolder(const std::wstring& folder);

class CForceUninstall {
public:
    CForceUninstall();
    ~CForceUninstall();
    CForceUninstall(const CForceUninstall&) = delete;
    CForceUninstall& operator=(const CForceUninstall&) = delete;

    // The forced removal and the forced service install (ForceUninstall.cpp).
    BOOL ForceUninstall(const std::wstring& productCode, int serverType);
    BOOL ForceInstallService(const std::wstring& productCode);
    BOOL SetProductInfo(const std::wstring& productCode, int serverType, BOOL bWithUpdaterNames);
    // Runs the service executable with "-x" and "-u"; not the Windows function.
    BOOL TerminateProcess();
    BOOL RemoveRegistry(int serverType);
    int ExecuteProcess(const std::wstring& argument, const std::wstring& executable);

    // The software updater (UpdaterUnregistration.cpp).
    BOOL UnInstallZUP();

    // Files and shortcuts (ProgramFiles.cpp).
    BOOL RemoveProgramFiles();
    BOOL RemoveShortcut();
    BOOL GetShortcutPath(int csidl, std::wstring& path);

    // The server table row of m_nServerType; a row of empty names while no
    // type has been chosen.
    const SServerInfo& ServerInfo() const;

    BOOL m_bProductInfoSet;
    int m_nServerType;
    std::wstring m_strProductCode;      // upper-cased
    std::wstring m_strInstallLocation;  // without trailing backslash
    std::wstring m_strDisplayName;
    std::wstring m_strProductSID;       // packed code under the Windows Installer's keys
    std::wstring m_strZupName;          // updater platform name
    std::wstring m_strZupProduct;       // updater product name

private:
    BOOL ReadUninstallEntry();
};

}  // namespace oldscan
