// SPDX-License-Identifier: MIT
// The entry point of QarnLib.dll. The library keeps no state between calls, so
// loading, unloading and thread start and end have nothing to set up or tear
// down, and loading never fails on the library's account.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
