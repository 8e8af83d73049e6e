// Oldscan: the pre-installation checker of the Quillon Streamer package.
#include <windows.h>

#include "app/Entry.h"
#include "system/SystemLibrary.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, PWSTR commandLine, int)
{
    // Before anything can load a DLL: never from the (download) folder we run from.
    oldscan::RestrictDllSearchToSystemFolder();
    return oldscan::RunOldscan(hInstance, commandLine);
}
