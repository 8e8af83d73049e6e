/*
 * Stores the result of a run as named values under one registry key. The texts are gathered first
 * and written one by one, then the numeric code. A key that cannot be opened ends the attempt with
 * a log line, while a value that fails is only noted, and the failed names go into one line at the
 * end.
 */
#include "app/LastRunRecord.h"

#include "app/RunContext.h"
#include "app/RunOutcome.h"
#include "product/ProductInfoIni.h"
#include "product/RegistryNames.h"
#include "system/Log.h"
#include "system/ModuleVersion.h"
#include "system/Registry.h"
#include "system/RunIdentity.h"
#include "system/Text.h"

namespace oldscan {

namespace {

// The value is an owned string because most texts come from functions that return temporaries; the
// name points to a literal.
struct SNamedText {
    const wchar_t* name;
    std::wstring value;
};

}  // namespace

void WriteLastRunRecord(const CRunContext* context, const SOutcomeLine& line)
{
    const std::wstring key = MakerKeyPath(CHECKER_NAME);
    CRegistry registry;
    registry.m_hRootKey = HKEY_LOCAL_MACHINE;
    if (!registry.SetKey(key, TRUE)) {
        WriteLog(L"Last run not recorded: HKLM\\%s could not be opened", key.c_str());
        return;
    }
    // setup.ini's product code; empty when setup.ini could not be read.
    const std::wstring productCode =
        context != nullptr && context->m_pProductIni != nullptr ? context->m_pProductIni->GetProductCode() : L"";
    const SNamedText texts[] = {
        {L"LastOutcomeText", line.words},
        {L"LastRunTime", UtcTimeText()},
        {L"CheckerVersion", GetModuleVersion(MODULE_FILE_VERSION)},
        {L"PackageProductCode", productCode},
        {L"PackageVersion", GetModuleVersion(MODULE_PRODUCT_VERSION)},
        {L"LogFile", GetLogFilePath()},
    };
    std::wstring failed;
    for (const SNamedText& text : texts) {
        if (!registry.WriteString(text.name, text.value)) {
            // The conversion to std::wstring makes this a string concatenation, as two plain
            // pointers cannot be added. Two failures read "LastRunTime, LogFile".
            failed += (failed.empty() ? L"" : L", ") + std::wstring(text.name);
        }
    }
    // The code last: a tool that finds it finds the rest of this run beside it.
    if (!registry.WriteDword(L"LastOutcome", static_cast<DWORD>(line.code))) {
        failed += (failed.empty() ? L"" : L", ") + std::wstring(L"LastOutcome");
    }
    if (!failed.empty()) {
        WriteLog(L"Last run not fully recorded in HKLM\\%s: %s not written", key.c_str(), failed.c_str());
    }
}

}  // namespace oldscan
