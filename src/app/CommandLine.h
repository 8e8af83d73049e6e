// The four options the setup package may pass: S (silent), O (one user),
// I <text> (user information), L <path> (installer log); and for those who
// prepare or deploy the package, P (plan only) and E (exit with the outcome
// code; without it the exit code is 0, as the setup package expects).
#pragma once

#include <map>
#include <string>

namespace oldscan {

struct CRunContext;

// Every option of the text, key upper-cased, first occurrence kept.
std::map<std::wstring, std::wstring> ParseOptions(const std::wstring& commandLine);

void ParseCommandLine(CRunContext* context, const std::wstring& commandLine);

}  // namespace oldscan
