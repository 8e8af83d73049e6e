// Resource ids of Oldscan.exe.
#pragma once

#define IDI_OLDSCAN 103
