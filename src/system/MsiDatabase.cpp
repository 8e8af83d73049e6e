/*
 * Reads a Windows Installer package without installing it: its identifying properties, and the
 * full paths its files would be installed to. The database functions are bound once, and SQL
 * queries turn tables into rows of text. For the layout, the Property and Directory tables are
 * loaded first; then each file's folder is resolved by climbing its parents until a property or a
 * standard folder gives a full path. Folders that only the install can decide are collected by
 * name instead of being guessed.
 */
#include "system/MsiDatabase.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

#include "system/Folders.h"
#include "system/Handles.h"
#include "system/SystemLibrary.h"

namespace oldscan {

namespace {

typedef unsigned long MSIHANDLE;
// MSIDBOPEN_READONLY of msiquery.h: a pointer-sized constant, not a path.
const wchar_t* const DATABASE_READ_ONLY = reinterpret_cast<const wchar_t*>(0);
const DWORD MSI_NO_MORE_ITEMS = ERROR_NO_MORE_ITEMS;

// The Installer functions used here, as pointers that may be null; IsComplete must be true before
// any of them is called.
class CMsi {
public:
    CMsi() : m_library(L"msi.dll")
    {
        OpenDatabase = m_library.Get<OpenDatabaseFn>("MsiOpenDatabaseW");
        OpenView = m_library.Get<OpenViewFn>("MsiDatabaseOpenViewW");
        Execute = m_library.Get<ExecuteFn>("MsiViewExecute");
        Fetch = m_library.Get<FetchFn>("MsiViewFetch");
        GetString = m_library.Get<GetStringFn>("MsiRecordGetStringW");
        Close = m_library.Get<CloseFn>("MsiCloseHandle");
    }

    bool IsComplete() const
    {
        return OpenDatabase != nullptr && OpenView != nullptr && Execute != nullptr && Fetch != nullptr &&
               GetString != nullptr && Close != nullptr;
    }

    using OpenDatabaseFn = UINT(WINAPI*)(const wchar_t*, const wchar_t*, MSIHANDLE*);
    using OpenViewFn = UINT(WINAPI*)(MSIHANDLE, const wchar_t*, MSIHANDLE*);
    using ExecuteFn = UINT(WINAPI*)(MSIHANDLE, MSIHANDLE);
    using FetchFn = UINT(WINAPI*)(MSIHANDLE, MSIHANDLE*);
    using GetStringFn = UINT(WINAPI*)(MSIHANDLE, UINT, wchar_t*, DWORD*);
    using CloseFn = UINT(WINAPI*)(MSIHANDLE);

    OpenDatabaseFn OpenDatabase = nullptr;
    OpenViewFn OpenView = nullptr;
    ExecuteFn Execute = nullptr;
    FetchFn Fetch = nullptr;
    GetStringFn GetString = nullptr;
    CloseFn Close = nullptr;

private:
    CSystemLibrary m_library;
};

// One Installer handle, closed once.
class CMsiHandle {
public:
    // Keeps a reference to the function table, which must outlive the handle; the shared one from
    // Msi() does.
    explicit CMsiHandle(const CMsi& msi) : m_msi(msi) {}
    ~CMsiHandle()
    {
        if (m_handle != 0) {
            m_msi.Close(m_handle);
        }
    }
    CMsiHandle(const CMsiHandle&) = delete;
    CMsiHandle& operator=(const CMsiHandle&) = delete;

    MSIHANDLE Get() const { return m_handle; }
    // Does not close a handle already held, so each object is filled only once.
    MSIHANDLE* Put() { return &m_handle; }

private:
    const CMsi& m_msi;
    MSIHANDLE m_handle = 0;
};

UINT ReadRecordString(const CMsi& msi, MSIHANDLE record, UINT field, std::wstring* text)
{
    DWORD size = 0;
    wchar_t empty[1] = {};
    // Asks for the length first: with a size of 0 the call answers ERROR_MORE_DATA and sets size
    // to the character count without the terminator.
    UINT result = msi.GetString(record, field, empty, &size);
    if (result != ERROR_MORE_DATA && result != ERROR_SUCCESS) {
        return result;
    }
    // Room for the terminator. A 38-character product code needs 39; the second call takes 39 as
    // the capacity and sets size back to 38, the length assigned below.
    std::vector<wchar_t> buffer(size + 1);
    size = static_cast<DWORD>(buffer.size());
    result = msi.GetString(record, field, buffer.data(), &size);
    if (result == ERROR_SUCCESS) {
        text->assign(buffer.data(), size);
    }
    return result;
}

// Whether the file can be opened for reading at all: the Installer's own
// answer does not tell a missing file from a damaged one.
DWORD OpenForReading(const std::wstring& path)
{
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        // A failed open must not come back as ERROR_SUCCESS, which callers take to mean that the
        // file is readable.
        return error != ERROR_SUCCESS ? error : ERROR_OPEN_FAILED;
    }
    return ERROR_SUCCESS;
}

typedef std::vector<std::wstring> Row;

// Every row of the query, its first `columns` fields as text. Gives the
// Installer's error, with the rows read until then (none when a field could
// not be read).
UINT ReadRows(const CMsi& msi, MSIHANDLE database, const wchar_t* query, UINT columns, std::vector<Row>* rows)
{
    CMsiHandle view(msi);
    UINT result = msi.OpenView(database, query, view.Put());
    if (result == ERROR_SUCCESS) {
        result = msi.Execute(view.Get(), 0);
    }
    if (result != ERROR_SUCCESS) {
        return result;
    }
    for (;;) {
        // Declared inside the loop so that each record is closed before the next is fetched; the
        // view, declared outside, is closed last.
        CMsiHandle record(msi);
        result = msi.Fetch(view.Get(), record.Put());
        if (result != ERROR_SUCCESS) {
            // Running out of rows is the normal end of the loop, so it is reported as success.
            return result == MSI_NO_MORE_ITEMS ? ERROR_SUCCESS : result;
        }
        Row row(columns);
        for (UINT field = 0; field < columns; ++field) {
            // Record fields are numbered from 1, the row's elements from 0.
            result = ReadRecordString(msi, record.Get(), field + 1, &row[field]);
            if (result != ERROR_SUCCESS) {
                rows->clear();
                return result;
            }
        }
        rows->push_back(row);
    }
}

// The package's identity, each property kept by name.
UINT ReadProperties(const CMsi& msi, MSIHANDLE database, SPackageProperties* found)
{
    std::vector<Row> rows;
    const UINT result = ReadRows(msi, database,
                                 L"SELECT `Property`, `Value` FROM `Property` WHERE `Property` = 'ProductCode' OR "
                                 L"`Property` = 'UpgradeCode' OR `Property` = 'ProductVersion' OR "
                                 L"`Property` = 'ProductName' OR `Property` = 'ARPINSTALLLOCATION'",
                                 2, &rows);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    // Pairs each property name with the member that receives it. A property the package lacks has
    // no row, and its member keeps the value it had.
    const std::pair<const wchar_t*, std::wstring SPackageProperties::*> fields[] = {
        {L"ProductCode", &SPackageProperties::productCode},
        {L"UpgradeCode", &SPackageProperties::upgradeCode},
        {L"ProductVersion", &SPackageProperties::productVersion},
        {L"ProductName", &SPackageProperties::productName},
        {L"ARPINSTALLLOCATION", &SPackageProperties::installLocation}};
    for (const Row& row : rows) {
        for (const auto& field : fields) {
            if (row[0] == field.first) {
                found->*field.second = row[1];
            }
        }
    }
    return ERROR_SUCCESS;
}

// The Installer's functions, bound once for the run.
const CMsi& Msi()
{
    static const CMsi msi;
    return msi;
}

// Every row of the query; none when it fails.
std::vector<Row> ReadRows(const CMsi& msi, MSIHANDLE database, const wchar_t* query, UINT columns)
{
    // The error code is dropped here, so a failed query and an empty table can look the same to
    // the caller.
    std::vector<Row> rows;
    ReadRows(msi, database, query, columns, &rows);
    return rows;
}

// The long target name of a "target:source" name with "short|long" parts.
std::wstring TargetName(const std::wstring& name)
{
    // Without a colon, find gives npos and the whole name is the target. "PROGRA~1|Program
    // Files:src" is cut to "PROGRA~1|Program Files" and then to "Program Files".
    const std::wstring target = name.substr(0, name.find(L':'));
    const size_t bar = target.find(L'|');
    return bar == std::wstring::npos ? target : target.substr(bar + 1);
}

// The two tables that folder resolution looks things up in, loaded whole so that climbing the
// parents needs no further queries.
struct SFolderTables {
    std::map<std::wstring, std::wstring> properties;
    std::map<std::wstring, Row> directories;  // Directory -> {Directory, Directory_Parent, DefaultDir}
};

// The full path of a folder of the Directory table, without a trailing
// backslash; empty when only the install knows it, and then `unknown` names
// the folder that decides it.
std::wstring ResolveFolder(const SFolderTables& tables, const std::wstring& directory, int depth,
                           std::wstring* unknown)
{
    // A property of the same name that holds a full path comes before the Directory table. It is
    // tested with its trailing backslash still on, since "C:\" is a full path but becomes "C:"
    // below.
    const auto property = tables.properties.find(directory);
    if (property != tables.properties.end() && IsFullPath(property->second)) {
        std::wstring folder = property->second;
        while (!folder.empty() && folder.back() == L'\\') {
            folder.pop_back();
        }
        return folder;
    }
    std::wstring standard;
    // Asked before the table is consulted: a package also lists standard folders as rows there,
    // but their real place comes from the system.
    switch (ResolveStandardFolder(directory, &standard)) {
    case STANDARD_FOLDER_KNOWN:
        return standard;
    case STANDARD_FOLDER_UNKNOWN:
        *unknown = directory;
        return std::wstring();
    default:
        break;
    }
    const auto row = tables.directories.find(directory);
    // The climb ends without an answer at a folder that has no row, no parent or itself as parent.
    // The depth limit stops a longer loop, such as A under B under A, which would otherwise
    // recurse without end.
    if (row == tables.directories.end() || depth > 64 || row->second[1].empty() || row->second[1] == directory) {
        *unknown = directory;
        return std::wstring();
    }
    // With INSTALLDIR under ProgramFilesFolder and the name "APP|App", the parent resolves to,
    // say, "C:\Program Files (x86)" and the result is "C:\Program Files (x86)\App".
    const std::wstring parent = ResolveFolder(tables, row->second[1], depth + 1, unknown);
    const std::wstring name = TargetName(row->second[2]);
    // A name of "." means the parent folder itself. An empty parent is passed on as it is, the
    // deeper call having named the folder that stopped it.
    if (parent.empty() || name == L".") {
        return parent;
    }
    return parent + L"\\" + name;
}

// The value a custom action of the install gives ARPINSTALLLOCATION
// ("[INSTALLDIR]", the usual form, or a folder followed by more text);
// false when none of the install's actions sets it before RegisterProduct
// publishes it in the uninstall entry.
bool InstallLocationAction(const CMsi& msi, MSIHANDLE database, std::wstring* target)
{
    const std::vector<Row> registered = ReadRows(
        msi, database, L"SELECT `Sequence` FROM `InstallExecuteSequence` WHERE `Action` = 'RegisterProduct'", 1);
    // When the package has no RegisterProduct action, INT_MAX lets an action at any lower sequence
    // number count.
    const int published = registered.empty() ? INT_MAX : _wtoi(registered[0][0].c_str());
    const std::vector<Row> actions = ReadRows(
        msi, database,
        L"SELECT `CustomAction`.`Type`, `CustomAction`.`Target`, `InstallExecuteSequence`.`Sequence` "
        L"FROM `CustomAction`, `InstallExecuteSequence` "
        L"WHERE `CustomAction`.`Action` = `InstallExecuteSequence`.`Action` AND "
        L"`CustomAction`.`Source` = 'ARPINSTALLLOCATION'",
        3);
    // Only the low six bits hold the basic type; the bits above are options. A type of 307 (51 +
    // 256) masked with 0x3F is still 51.
    for (const Row& action : actions) {
        // Type 51: a property set from formatted text.
        if ((_wtoi(action[0].c_str()) & 0x3F) == 51 && _wtoi(action[2].c_str()) < published) {
            *target = action[1];
            return true;
        }
    }
    return false;
}

// "[FOLDER]rest" with the folder's full path and its trailing backslash, as
// the Installer formats it; empty when the folder is not known.
std::wstring FormatFolderText(const SFolderTables& tables, const std::wstring& text, std::wstring* unknown)
{
    const size_t close = text.find(L']');
    // Text that does not open with a bracketed name is used only if it is already a full path;
    // otherwise the result is empty and no unknown folder is named.
    if (text.empty() || text[0] != L'[' || close == std::wstring::npos) {
        return IsFullPath(text) ? text : std::wstring();
    }
    // For "[INSTALLDIR]bin", close is 11, the name is the 10 characters after the bracket, and
    // "bin" follows the folder and its backslash.
    const std::wstring folder = ResolveFolder(tables, text.substr(1, close - 1), 0, unknown);
    return folder.empty() ? std::wstring() : folder + L"\\" + text.substr(close + 1);
}

void AddUnknown(std::vector<std::wstring>* folders, const std::wstring& folder)
{
    // An empty name means the folder was resolved, so callers can pass their result without
    // testing it. A folder that many files share is listed once.
    if (!folder.empty() && std::find(folders->begin(), folders->end(), folder) == folders->end()) {
        folders->push_back(folder);
    }
}

}  // namespace

SPackageLayout ReadPackageLayout(const std::wstring& path)
{
    SPackageLayout layout;
    const CMsi& msi = Msi();
    CMsiHandle database(msi);
    // The order matters: IsComplete must be tested before OpenDatabase is called through its
    // pointer. Any failure here returns the layout with nothing filled in.
    if (OpenForReading(path) != ERROR_SUCCESS || !msi.IsComplete() ||
        msi.OpenDatabase(path.c_str(), DATABASE_READ_ONLY, database.Put()) != ERROR_SUCCESS) {
        return layout;
    }
    SFolderTables tables;
    // Both tables must be complete before the first file is resolved, because a folder may depend
    // on any property or parent row.
    for (const Row& row : ReadRows(msi, database.Get(), L"SELECT `Property`, `Value` FROM `Property`", 2)) {
        tables.properties[row[0]] = row[1];
    }
    for (const Row& row :
         ReadRows(msi, database.Get(), L"SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`", 3)) {
        tables.directories[row[0]] = row;
    }
    for (const Row& row : ReadRows(msi, database.Get(),
                                   L"SELECT `File`.`FileName`, `Component`.`Directory_` FROM `File`, `Component` "
                                   L"WHERE `File`.`Component_` = `Component`.`Component`",
                                   2)) {
        std::wstring unknown;
        const std::wstring folder = ResolveFolder(tables, row[1], 0, &unknown);
        // A file whose folder is unknown is left out of the list; the folder that decides it is
        // recorded below instead.
        if (!folder.empty()) {
            layout.files.push_back(folder + L"\\" + TargetName(row[0]));
        }
        AddUnknown(&layout.unknownFolders, unknown);
    }
    std::wstring target;
    if (InstallLocationAction(msi, database.Get(), &target)) {
        std::wstring unknown;
        layout.installLocation = FormatFolderText(tables, target, &unknown);
        AddUnknown(&layout.unknownFolders, unknown);
    } else {
        // With no action to set it, the value in the Property table stands as written; when that
        // is missing too, the map lookup gives an empty text.
        layout.installLocation = tables.properties[L"ARPINSTALLLOCATION"];
    }
    return layout;
}

std::vector<std::wstring> ReadPackageFiles(const std::wstring& path)
{
    return ReadPackageLayout(path).files;
}

SPackageProperties ReadPackageProperties(const std::wstring& path)
{
    SPackageProperties found;
    // The three error members follow the stages: file, database, query. The first failure returns
    // at once, so the later members keep their initial values.
    found.fileError = OpenForReading(path);
    if (found.fileError != ERROR_SUCCESS) {
        return found;
    }
    const CMsi& msi = Msi();
    if (!msi.IsComplete()) {
        // Covers both a library that did not load and one that lacks a needed function.
        found.databaseError = ERROR_DLL_NOT_FOUND;
        return found;
    }
    CMsiHandle database(msi);
    found.databaseError = msi.OpenDatabase(path.c_str(), DATABASE_READ_ONLY, database.Put());
    if (found.databaseError != ERROR_SUCCESS) {
        return found;
    }
    // On a query error the texts in found stay unset, as they are filled only after all the rows
    // were read.
    found.queryError = ReadProperties(msi, database.Get(), &found);
    return found;
}

}  // namespace oldscan
