// Helpers shared by the tests. They use the Win32 API directly (never the
// code under test) to set up fixtures and to look at what a run left behind.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace oldscan {
namespace test {

// Whether the tests run under Wine (ntdll exports wine_get_version) rather
// than on Windows, where the test kit runs them.
bool RunningUnderWine();

// Folder of the running test executable: build/bin, where the program and
// every fixture are.
std::wstring BinFolder();
std::wstring BinPath(const std::wstring& fileName);

// The prefix's temporary folder, without trailing backslash.
std::wstring TempFolder();

// A new empty folder under the temporary folder.
std::wstring MakeScratchFolder(const std::wstring& name);
void RemoveTree(const std::wstring& folder);

std::string ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool WriteTextFile(const std::wstring& path, const std::string& utf8);
bool FileExists(const std::wstring& path);
// How many files a FindFirstFileW pattern matches.
int CountFilesMatching(const std::wstring& pattern);
// The records the Probe fixture left in the prefix's temporary folder, one
// "probe-<pid>.txt" for each start of it.
std::vector<std::wstring> ProbeRecords();
// FindFirstFileW: also a link whose target is gone or cannot be read.
bool NameExists(const std::wstring& path);
// The host path of a prefix path (wine_get_unix_file_name); empty when none.
std::wstring UnixPath(const std::wstring& path);
// A host symbolic link at `link` (a prefix path) to a host file or folder:
// Wine's stand-in for a junction or a symbolic link on Windows. Wine's own
// CreateSymbolicLinkW makes nothing.
bool LinkToHostFile(const std::wstring& link, const std::wstring& hostPath);
// Several such links to one host file, made by one host program.
bool LinkAllToHostFile(const std::vector<std::wstring>& links, const std::wstring& hostPath);
// The same to a file or folder of the prefix; on Windows a symbolic link
// (CreateSymbolicLinkW, which the elevated test kit may use).
bool LinkToPrefixPath(const std::wstring& link, const std::wstring& target);
bool LinkAllToPrefixPath(const std::vector<std::wstring>& links, const std::wstring& target);
// Removes such a link itself (the host's rm): Wine's own deletes go into a
// linked folder and delete its target's files.
bool RemoveHostLink(const std::wstring& link);
// A file of `size` bytes made by moving its end: sparse on the host, so even
// a size past 4 GiB costs no disk.
bool MakeSparseFile(const std::wstring& path, LONGLONG size);
std::wstring ToWide(const std::string& utf8);
std::string ToUtf8(const std::wstring& wide);

// The "name=value" lines of what a fixture recorded, in order; lines
// without "=" are passed over.
std::vector<std::pair<std::string, std::string>> NameValueLines(const std::string& text);

// Lines of a UTF-16LE log file split at CRLF (the last, empty part dropped).
std::vector<std::wstring> ReadUtf16Lines(const std::wstring& path);
// The message part of "[OLDSCAN_EX][pid:tid]time  message  Err:n".
std::wstring LogMessage(const std::wstring& line);
std::vector<std::wstring> ReadLogMessages(const std::wstring& path);
// The messages that begin with `prefix`, in order.
std::vector<std::wstring> MessagesStartingWith(const std::vector<std::wstring>& messages, const std::wstring& prefix);
// Lines as a failure message shows them, one a line, indented.
std::string DescribeLines(const std::vector<std::wstring>& lines);

// What any user may set for himself in HKCU\Environment (on Windows his values
// override the machine's in his own environment block), each planted to
// steer a privileged installer; and their setting and removal there.
struct UserVariable {
    const wchar_t* name;
    const wchar_t* value;
};
extern const std::vector<UserVariable> STAGED_USER_VARIABLES;
bool StageUserVariables(const std::vector<UserVariable>& variables);
void UnstageUserVariables(const std::vector<UserVariable>& variables);
// A variable of the test's own environment; empty when unset.
std::wstring OwnVariable(const wchar_t* name);

// The system's msiexec.exe set aside and Probe.exe in its place while the
// object lives: the probe records how each start was made and ends with the
// code its user information names. The prefix's files are hard links shared
// with others, so the real one is renamed aside, never written through.
class CSystemMsiexecProbe {
public:
    CSystemMsiexecProbe();
    ~CSystemMsiexecProbe();
    CSystemMsiexecProbe(const CSystemMsiexecProbe&) = delete;
    CSystemMsiexecProbe& operator=(const CSystemMsiexecProbe&) = delete;

    bool Swapped() const { return m_swapped; }

private:
    std::wstring m_path;
    bool m_swapped = false;
};

// Starts a command line and waits for it; the exit code, or ~0u when it
// could not start or did not end within the time.
DWORD RunAndWait(const std::wstring& commandLine, const std::wstring& workingFolder = std::wstring(),
                 DWORD timeoutMs = 120000);

// The maker's key and the updater's platform keys below it.
extern const wchar_t QUILLON_KEY[];    // "Software\Quillon Inc."
extern const wchar_t PLATFORMS_KEY[];  // "...\Quillon Software Updater\Platforms"

// The uninstall entries' key (the program's view is the 32-bit one), and an
// entry below it: "InstallShield_<code>", or the Windows Installer form "<code>".
extern const wchar_t UNINSTALL_KEY[];  // "Software\Microsoft\Windows\CurrentVersion\Uninstall"
std::wstring InstallShieldEntryKey(const std::wstring& code);
std::wstring MsiEntryKey(const std::wstring& code);

// Registry fixtures in a given view (KEY_WOW64_32KEY or KEY_WOW64_64KEY).
// Sets the DACL of an HKLM key from SDDL: "D:P" lets nobody open it,
// "D:P(A;;KR;;;WD)" lets everyone read it and nothing more. A null `sddl`
// sets a null DACL, which grants everything again.
bool SetMachineKeyDacl(const std::wstring& path, const wchar_t* sddl, REGSAM view = KEY_WOW64_32KEY);

bool RegSetString(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& value,
                  REGSAM view = KEY_WOW64_32KEY, DWORD type = REG_SZ);
bool RegSetDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD value,
                 REGSAM view = KEY_WOW64_32KEY);
bool RegSetBinary(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type,
                  const void* data, DWORD bytes, REGSAM view = KEY_WOW64_32KEY);
bool RegCreate(HKEY root, const std::wstring& path, REGSAM view = KEY_WOW64_32KEY);
bool RegKeyExists(HKEY root, const std::wstring& path, REGSAM view = KEY_WOW64_32KEY);
bool RegValueExists(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view = KEY_WOW64_32KEY);
std::wstring RegGetString(HKEY root, const std::wstring& path, const std::wstring& name,
                          REGSAM view = KEY_WOW64_32KEY);
DWORD RegGetDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD fallback,
                  REGSAM view = KEY_WOW64_32KEY);
void RegRemoveTree(HKEY root, const std::wstring& path, REGSAM view = KEY_WOW64_32KEY);
bool RegRemoveValue(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view = KEY_WOW64_32KEY);
// Everything a key tree holds, one line a key ("[path]") and one a value
// ("[path] name=type:data"), values and subkeys sorted: what compares as
// "left as it was". Strings as text, numbers in decimal, the rest in hex.
// Empty when the key does not exist.
std::vector<std::wstring> RegTreeLines(HKEY root, const std::wstring& path, REGSAM view = KEY_WOW64_32KEY);
// A registry symbolic link at `path` to the key of the NT path `ntTarget`
// ("\\Registry\\Machine\\Software\\..." is the 64-bit view), and its removal
// (the link itself, never its target).
bool MakeRegistryLink(HKEY root, const std::wstring& path, const std::wstring& ntTarget);
bool RemoveRegistryLink(HKEY root, const std::wstring& path);

}  // namespace test
}  // namespace oldscan
