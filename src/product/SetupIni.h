// Reading setup.ini, the package's description beside the program, through
// the Windows profile functions.
#pragma once

#include <string>
#include <vector>

namespace oldscan {

// Profile strings are read with this size, so at most 255 characters of a value are taken.
static const unsigned long INI_VALUE_CHARS = 256;

// "<folder of the program's own file>\setup.ini" (not the current folder).
std::wstring GetSetupIniPath();
// "<folder>\setup.ini"; empty when the folder is unknown (an empty path reads nothing).
std::wstring SetupIniPathIn(const std::wstring& folder);

// The value, or empty when the file, section or key is missing.
std::wstring ReadIniString(const std::wstring& iniPath, const wchar_t* section, const wchar_t* key);

// The integer value, 0 when missing.
int ReadIniInt(const std::wstring& iniPath, const wchar_t* section, const wchar_t* key);

// The indices n below `count` for which a name "<prefix>n" (as "%d" writes n)
// exists among `names`, ascending. Bounds a loop over a count that the file
// states by what the file really holds.
std::vector<int> FindNumberedNames(const std::vector<std::wstring>& names, const std::wstring& prefix, int count);

// Section names of the file, and key names of one section.
std::vector<std::wstring> ReadIniSectionNames(const std::wstring& iniPath);
std::vector<std::wstring> ReadIniKeyNames(const std::wstring& iniPath, const wchar_t* section);

}  // namespace oldscan
