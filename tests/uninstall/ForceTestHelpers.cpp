/*
 * Gives the forced-removal tests their view of a run and the means to stage one. A test clears the
 * log and the trace file, runs the code, then reads back what was logged and which fixture
 * programs left a line. Both files are shared by the whole process and keep growing, so clearing
 * must come before the run and reading after it. The remaining helpers plant files, packages and
 * registry keys, and report failure through their return value so that the test can assert on it.
 */
#include "ForceTestHelpers.h"

#include <sddl.h>

#include <shlobj.h>

#include "TestSupport.h"
#include "product/RegistryNames.h"
#include "system/Log.h"

namespace oldscan {
namespace test {

// Constants at namespace scope are private to their source file unless declared extern first, so
// the header with their declarations must stay included above.
const std::wstring INSTALLER_PRODUCTS_KEY = InstallerKeyPath(INSTALLER_CLASSES_ROOT, INSTALLER_PRODUCTS);
const std::wstring INSTALLER_FEATURES_KEY = InstallerKeyPath(INSTALLER_CLASSES_ROOT, INSTALLER_FEATURES);
const std::wstring CLASSES_UPGRADE_CODES_KEY = InstallerKeyPath(INSTALLER_CLASSES_ROOT, INSTALLER_UPGRADE_CODES);
const std::wstring MACHINE_UPGRADE_CODES_KEY = InstallerKeyPath(INSTALLER_MACHINE_ROOT, INSTALLER_UPGRADE_CODES);
const std::wstring USERDATA_PRODUCTS_KEY = InstallerUserDataPath(INSTALLER_PRODUCTS);
const std::wstring USERDATA_COMPONENTS_KEY = InstallerUserDataPath(INSTALLER_COMPONENTS);
const std::wstring INSTALLER_FOLDERS_KEY = InstallerKeyPath(INSTALLER_MACHINE_ROOT, INSTALLER_FOLDERS);
const wchar_t REMOTE_SERVER_KEY[] = L"Software\\Quillon Inc.\\Quillon Remote Server";
const wchar_t BUSINESS_SERVER_KEY[] = L"Software\\Quillon Inc.\\Quillon Remote Server for Business";
const wchar_t UPDATER_KEY[] = L"Software\\Quillon Inc.\\Quillon Software Updater";

// The trailing space is part of the prefix, so stripped messages start right at their text.
static const wchar_t PREFIX[] = L"[ForceUinst] ";

static std::wstring TracePath()
{
    return TempFolder() + L"\\OldscanFixtureTrace.txt";
}

// The results are ignored because a file that does not exist yet is the normal case. A file still
// held open would also stay unnoticed and keep its old lines.
void ClearLogAndTrace()
{
    ::DeleteFileW(GetLogFilePath().c_str());
    ::DeleteFileW(TracePath().c_str());
}

std::vector<std::wstring> AllLogMessages()
{
    return ReadLogMessages(GetLogFilePath());
}

// Keeps the messages of the forced removal in logged order, without their prefix, so tests can
// compare the whole list.
std::vector<std::wstring> ForceMessages()
{
    std::vector<std::wstring> messages;
    const size_t prefixChars = wcslen(PREFIX);
    for (const auto& message : AllLogMessages()) {
        // A message shorter than the prefix compares as different, so it needs no length check.
        if (message.compare(0, prefixChars, PREFIX) == 0) {
            messages.push_back(message.substr(prefixChars));
        }
    }
    return messages;
}

// Matches the whole message, not a part of it. A negative start counts as 0, and a start past the
// end finds nothing and gives -1.
int FindMessage(const std::vector<std::wstring>& messages, const std::wstring& text, int from)
{
    for (size_t index = from < 0 ? 0 : static_cast<size_t>(from); index < messages.size(); ++index) {
        if (messages[index] == text) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

// Keeps empty parts: "a,,b" split at the comma gives "a", "" and "b", and an empty text gives one
// empty part. The result therefore has at least one element.
static std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::vector<std::vector<std::wstring>> TraceLines()
{
    std::vector<std::vector<std::wstring>> lines;
    for (const auto& line : Split(ToWide(ReadFileBytes(TracePath())), L'\n')) {
        // The line break at the end of the file leaves an empty last part, which is no trace line.
        if (!line.empty()) {
            lines.push_back(Split(line, L'\t'));
        }
    }
    return lines;
}

// Compares the end of the first field without regard to case, so "uninst.exe" finds a full path to
// it. A longer name with the same ending matches too.
std::vector<std::vector<std::wstring>> TraceOf(const std::wstring& fileName)
{
    std::vector<std::vector<std::wstring>> matching;
    for (const auto& line : TraceLines()) {
        const std::wstring& first = line[0];
        // The length check must come first: for a shorter field the pointer below would start
        // before the text.
        if (first.size() >= fileName.size() &&
            ::CompareStringOrdinal(first.c_str() + first.size() - fileName.size(), static_cast<int>(fileName.size()),
                                   fileName.c_str(), static_cast<int>(fileName.size()), TRUE) == CSTR_EQUAL) {
            matching.push_back(line);
        }
    }
    return matching;
}

bool MakeFolder(const std::wstring& folder)
{
    const int result = ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    // A folder that is already there counts as success, so helpers can call this for each file
    // they plant.
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS;
}

bool CopyBinFile(const std::wstring& binRelativePath, const std::wstring& destinationPath)
{
    const size_t slash = destinationPath.rfind(L'\\');
    if (slash != std::wstring::npos) {
        MakeFolder(destinationPath.substr(0, slash));
    }
    // FALSE lets the copy replace an existing file.
    return ::CopyFileW(BinPath(binRelativePath).c_str(), destinationPath.c_str(), FALSE) != FALSE;
}

std::wstring PackGuid(const std::wstring& guid)
{
    // {AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}: the first three groups are
    // reversed, the last sixteen digits swapped in pairs.
    std::wstring digits;
    for (wchar_t c : guid) {
        if (c != L'{' && c != L'}' && c != L'-') {
            digits.push_back(c);
        }
    }
    // Anything but 32 digits gives an empty string, which also keeps the fixed offsets below
    // within the text.
    if (digits.size() != 32) {
        return std::wstring();
    }
    std::wstring packed;
    // Reverse offsets 24 to 32 are digits 7 down to 0. For {12345678-9ABC-DEF0-1234-56789ABCDEF0}
    // the groups become 87654321, CBA9 and 0FED, and the swapped pairs 21436587A9CBED0F.
    packed += std::wstring(digits.rbegin() + 24, digits.rbegin() + 32);
    packed += std::wstring(digits.rbegin() + 20, digits.rbegin() + 24);
    packed += std::wstring(digits.rbegin() + 16, digits.rbegin() + 20);
    for (size_t index = 16; index < 32; index += 2) {
        packed.push_back(digits[index + 1]);
        packed.push_back(digits[index]);
    }
    return packed;
}

// Properties are appended as they are, so the caller must quote values with spaces.
DWORD MsiInstall(const std::wstring& msiName, const std::wstring& properties)
{
    std::wstring commandLine = L"msiexec /i \"" + BinPath(msiName) + L"\" /qn";
    if (!properties.empty()) {
        commandLine += L" " + properties;
    }
    return RunAndWait(commandLine);
}

DWORD MsiRemove(const std::wstring& productCode)
{
    return RunAndWait(L"msiexec /x " + productCode + L" /qn");
}

bool InstallUpdater(const std::wstring& folder, const std::wstring& libraryFolder)
{
    // The registry value is written last and only if both copies succeeded, so it does not point
    // to a half-filled folder.
    return CopyBinFile(libraryFolder + L"\\ZUPAPI.dll", folder + L"\\ZUPAPI.dll") &&
           CopyBinFile(L"updater\\uninst.exe", folder + L"\\uninst.exe") &&
           RegSetString(HKEY_LOCAL_MACHINE, UPDATER_KEY, L"InstallPath", folder);
}

bool CreateReadOnlyKey64(const std::wstring& path)
{
    // Wine grants DELETE whatever the DACL says, so the key holds a subkey
    // that nobody may read and that has a subkey of its own: it cannot be
    // emptied, so it cannot be deleted.
    const std::wstring inner = path + L"\\Inner";
    // The order matters: "Deep" must exist before its parent gets the empty DACL, which grants
    // nobody access. The outer key then allows everyone to read and nothing more.
    return RegCreate(HKEY_LOCAL_MACHINE, inner + L"\\Deep", KEY_WOW64_64KEY) && SetMachineKeyDacl(inner, L"D:P", KEY_WOW64_64KEY) &&
           SetMachineKeyDacl(path, L"D:P(A;;KR;;;WD)", KEY_WOW64_64KEY);
}

// Asks for the 64-bit view by name, since a 32-bit process would otherwise be redirected to the
// 32-bit one.
bool RegKeyExists64(const std::wstring& path)
{
    return RegKeyExists(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY);
}

bool RegValueExists64(const std::wstring& path, const std::wstring& name)
{
    return RegValueExists(HKEY_LOCAL_MACHINE, path, name, KEY_WOW64_64KEY);
}

}  // namespace test
}  // namespace oldscan
