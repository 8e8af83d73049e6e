// A package folder for fault cases: setup.ini as given, the release
// Oldscan.exe beside it, and what the run left in the log and the temporary
// folder.
#pragma once

#include <string>
#include <vector>

#include "Scenario.h"
#include "TestSupport.h"

namespace oldscan {
namespace test {

// The package of the fault cases, which no test installs.
const wchar_t kPackageProductCode[] = L"{2E7F6A10-4B1C-4D2A-9C3E-5F60718293A4}";
const wchar_t kPackageUpgradeCode[] = L"{8A9B0C1D-2E3F-4A5B-8C7D-9E0F1A2B3C4D}";
const std::string kPackageCodes = "[OLDSCAN]\r\nPRODUCTID=" + ToUtf8(kPackageProductCode) +
                                  "\r\nUPGRADEID=" + ToUtf8(kPackageUpgradeCode) +
                                  "\r\nZUPNAME=QNAF00\r\nZUPPRODUCT=Quillon Streamer\r\n";

// The codes of the streamer test package (streamer30.msi), for the runs that
// install it: a setup.ini with other codes names another product's package.
const char* const kStreamerPackageCodes =
    "[OLDSCAN]\r\n"
    "PRODUCTID={3A0E2C71-5B94-4D18-A6F3-20C0D1E2F300}\r\n"
    "UPGRADEID={6F1C2B7A-3D54-4E8B-9A10-5C7E2F9D4B31}\r\n"
    "ZUPNAME=QNST00\r\n"
    "ZUPPRODUCT=Streamer\r\n";


class CFaultRun {
public:
    explicit CFaultRun(const std::wstring& name) : m_folder(MakeScratchFolder(name))
    {
        ::DeleteFileW(OldscanLogPath().c_str());
        m_dumpsBefore = CountDumps();
    }

    const std::wstring& Folder() const { return m_folder; }
    bool WriteIni(const std::string& bytes) const { return WriteFileBytes(m_folder + L"\\setup.ini", bytes); }

    // The streamer test package as setup.msi; PackageInstalled tells whether
    // the run installed it (it records its properties under its own key).
    bool AddPackage() const
    {
        RegRemoveTree(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY);
        return ::CopyFileW(BinPath(L"streamer30.msi").c_str(), (m_folder + L"\\setup.msi").c_str(), FALSE) != FALSE;
    }
    static bool PackageInstalled() { return RegKeyExists(HKEY_LOCAL_MACHINE, STREAMER_TRACE_KEY); }

    // Runs Oldscan.exe and answers any dialog with OK.
    DWORD Run(const std::wstring& arguments = L"-S")
    {
        CDialogAnswerer answerer;
        const DWORD code = RunOldscanIn(m_folder, arguments);
        m_dialogs = answerer.AnsweredCount();
        return code;
    }

    std::vector<std::wstring> Messages() const { return ReadLogMessages(OldscanLogPath()); }
    bool Logged(const std::wstring& message) const
    {
        for (const auto& m : Messages()) {
            if (m == message) {
                return true;
            }
        }
        return false;
    }
    bool LoggedStartingWith(const std::wstring& prefix) const
    {
        for (const auto& m : Messages()) {
            if (m.compare(0, prefix.size(), prefix) == 0) {
                return true;
            }
        }
        return false;
    }
    int NewDumps() const { return CountDumps() - m_dumpsBefore; }
    int Dialogs() const { return m_dialogs; }

    static int CountDumps()
    {
        int count = 0;
        WIN32_FIND_DATAW data = {};
        HANDLE find = ::FindFirstFileW((TempFolder() + L"\\*.dmp").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                ++count;
            } while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        return count;
    }

private:
    std::wstring m_folder;
    int m_dumpsBefore = 0;
    int m_dialogs = 0;
};

}  // namespace test
}  // namespace oldscan
