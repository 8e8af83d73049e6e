/*
 * Splits the command line into tokens and turns the options among them into settings of the run
 * context. ParseOptions collects every option with its value in a map, and ParseCommandLine then
 * looks up the letters it knows. Unknown options and stray words are passed over without a
 * message, and a context field keeps its earlier value when its option is absent.
 */
#include "app/CommandLine.h"

#include "app/RunContext.h"

namespace oldscan {

// Blanks separate tokens; a tab is an ordinary character and there is no quoting.
static bool NextToken(const std::wstring& text, size_t& position, std::wstring& token)
{
    const size_t start = text.find_first_not_of(L' ', position);
    if (start == std::wstring::npos) {
        position = text.size();
        return false;
    }
    size_t end = text.find(L' ', start);
    if (end == std::wstring::npos) {
        end = text.size();
    }
    token = text.substr(start, end - start);
    position = end;
    return true;
}

static bool IsOption(const std::wstring& token)
{
    return !token.empty() && (token[0] == L'-' || token[0] == L'/');
}

static std::wstring UpperAsciiLetters(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z') {
            c = static_cast<wchar_t>(c - L'a' + L'A');
        }
    }
    return text;
}

std::map<std::wstring, std::wstring> ParseOptions(const std::wstring& commandLine)
{
    std::map<std::wstring, std::wstring> options;
    size_t position = 0;
    std::wstring token;
    while (NextToken(commandLine, position, token)) {
        if (!IsOption(token)) {
            continue;
        }
        // The whole rest of the token is the key: "-l" gives L, but "-lfile" gives LFILE, which
        // matches no known option.
        const std::wstring key = UpperAsciiLetters(token.substr(1));
        std::wstring value;
        const size_t afterOption = position;
        std::wstring next;
        // The next token is taken as a value only if it does not look like an option; otherwise
        // the position goes back so that the loop reads it again. "-L -S" thus leaves L empty and
        // still sets S, and a value cannot begin with "-" or "/".
        if (NextToken(commandLine, position, next) && !IsOption(next)) {
            value = next;
        } else {
            position = afterOption;
        }
        options.emplace(key, value);
    }
    return options;
}

void ParseCommandLine(CRunContext* context, const std::wstring& commandLine)
{
    const auto options = ParseOptions(commandLine);
    if (options.count(L"S") != 0) {
        context->m_bSilent = 1;
    }
    if (options.count(L"O") != 0) {
        context->m_strExtraProps += L"CA_ONEUSERMODE=1";
    }
    auto userInfo = options.find(L"I");
    if (userInfo != options.end()) {
        context->m_strUserInfo = userInfo->second;
    }
    auto logPath = options.find(L"L");
    if (logPath != options.end()) {
        context->m_strInstallLogPath = logPath->second;
    }
    if (options.count(L"P") != 0) {
        context->m_bPlanOnly = 1;
    }
    if (options.count(L"E") != 0) {
        context->m_bExitWithOutcome = 1;
    }
}

}  // namespace oldscan
