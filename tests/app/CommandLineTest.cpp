/*
 * Checks how a command line turns into the fields of the run context. Two tables of command lines
 * go through ParseCommandLine, each row with a fresh context, so options from one row cannot leak
 * into the next. The second table adds the plan-only switch to the same fields. One test calls
 * ParseOptions directly to look at the keys themselves, and one uses a very long value.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/RunContext.h"

using namespace oldscan;

namespace {

struct Case {
    const wchar_t* commandLine;
    int silent;
    const wchar_t* extraProps;
    const wchar_t* userInfo;
    const wchar_t* logPath;
};

// The rows fix the token rules. Only a space separates: with a tab, "-S\t-O" is one unknown
// option. A value is the next token unless that begins a new option, so "-L -S" gives an empty log
// path and a silent run. Quotes are kept as characters and do not join words, which is why "C:\My
// Logs\setup.log" is cut to "C:\My".
const Case kCases[] = {
    {L"", 0, L"", L"", L""},
    {L"     ", 0, L"", L"", L""},
    {L"/s", 1, L"", L"", L""},
    {L"-S", 1, L"", L"", L""},
    {L"-L -S", 1, L"", L"", L""},
    {L"-L C:\\My Logs\\setup.log", 0, L"", L"", L"C:\\My"},
    {L"-I first -I second", 0, L"", L"first", L""},
    {L"-S extra", 1, L"", L"", L""},
    {L"S", 0, L"", L"", L""},
    {L"--S", 0, L"", L"", L""},
    {L"-S\t-O", 0, L"", L"", L""},
    {L"-i Support", 0, L"", L"Support", L""},
    {L"/o", 0, L"CA_ONEUSERMODE=1", L"", L""},
    {L"  -O   -S  -I \"quoted\" -L c:\\l.log  ", 1, L"CA_ONEUSERMODE=1", L"\"quoted\"", L"c:\\l.log"},
    {L"-silent", 0, L"", L"", L""},
    {L"/L:x -S", 1, L"", L"", L""},
    {L"-I -O", 0, L"CA_ONEUSERMODE=1", L"", L""},
};

}  // namespace

TEST(CommandLine, OptionsFillTheRunContext)
{
    for (const Case& c : kCases) {
        CRunContext context;
        ParseCommandLine(&context, c.commandLine);
        // Copies each wide character into a char, which is enough for rows in plain ASCII.
        const std::string label = "command line [" + std::string(c.commandLine, c.commandLine + wcslen(c.commandLine)) + "]";
        EXPECT_EQ(c.silent, context.m_bSilent) << label;
        EXPECT_EQ(std::wstring(c.extraProps), context.m_strExtraProps) << label;
        EXPECT_EQ(std::wstring(c.userInfo), context.m_strUserInfo) << label;
        EXPECT_EQ(std::wstring(c.logPath), context.m_strInstallLogPath) << label;
    }
}

TEST(CommandLine, KeysAreUpperCasedAndTheFirstOccurrenceWins)
{
    // "/L:x" makes a key of its own, L:X, so it does not count as the first L; that is "-l first".
    auto options = ParseOptions(L"-silent /L:x -l first -L second -\u00e9t\u00e9 v");
    EXPECT_EQ(1u, options.count(L"SILENT"));
    EXPECT_EQ(1u, options.count(L"L:X"));
    EXPECT_EQ(L"first", options[L"L"]);
    // Only the letters a to z are upper-cased.
    EXPECT_EQ(1u, options.count(L"\u00e9T\u00e9"));
}

TEST(CommandLine, VeryLongCommandLine)
{
    // Close to the 32767 characters Windows allows for a command line. The -S behind the value
    // shows that parsing goes on after it.
    const std::wstring value(32000, L'v');
    CRunContext context;
    ParseCommandLine(&context, L"-I " + value + L" -S");
    EXPECT_EQ(value, context.m_strUserInfo);
    EXPECT_EQ(1, context.m_bSilent);
}

namespace {

struct PlanCase {
    const wchar_t* commandLine;
    int planOnly;
    int silent;
    const wchar_t* extraProps;
    const wchar_t* userInfo;
    const wchar_t* logPath;
};

// P is one more letter: it combines with the others as they combine with each other.
const PlanCase kPlanCases[] = {
    {L"", 0, 0, L"", L"", L""},
    {L"-P", 1, 0, L"", L"", L""},
    {L"/p", 1, 0, L"", L"", L""},
    {L"-p -S", 1, 1, L"", L"", L""},
    {L"/S /P", 1, 1, L"", L"", L""},
    {L"-P -O -I Ops -L c:\\x.log", 1, 0, L"CA_ONEUSERMODE=1", L"Ops", L"c:\\x.log"},
    {L"-L -P", 1, 0, L"", L"", L""},
    {L"-P extra -S", 1, 1, L"", L"", L""},
    {L"-plan", 0, 0, L"", L"", L""},
    {L"P", 0, 0, L"", L"", L""},
    {L"--P", 0, 0, L"", L"", L""},
};

}  // namespace

// The whole token is the key, so "-plan" does not switch on the plan as "-P" does.
TEST(CommandLine, PlanOnlyCombinesWithTheOtherOptions)
{
    for (const PlanCase& c : kPlanCases) {
        CRunContext context;
        ParseCommandLine(&context, c.commandLine);
        const std::string label =
            "command line [" + std::string(c.commandLine, c.commandLine + wcslen(c.commandLine)) + "]";
        EXPECT_EQ(c.planOnly, context.m_bPlanOnly) << label;
        EXPECT_EQ(c.silent, context.m_bSilent) << label;
        EXPECT_EQ(std::wstring(c.extraProps), context.m_strExtraProps) << label;
        EXPECT_EQ(std::wstring(c.userInfo), context.m_strUserInfo) << label;
        EXPECT_EQ(std::wstring(c.logPath), context.m_strInstallLogPath) << label;
    }
}
