// Functions of System32 DLLs that are not on Windows' KnownDLLs list, looked
// up at run time. A static import of such a DLL is resolved before the
// program runs, from the program's own folder first; loaded here, the DLL
// comes from System32 only. Each gives failure when the DLL or the function
// cannot be had, with ERROR_PROC_NOT_FOUND.
#pragma once

#include <windows.h>

// wtsapi32's WTSSendMessageW.
BOOL SendSessionMessageFromSystem32(HANDLE server, DWORD session, LPWSTR title, DWORD titleBytes,
                                    LPWSTR message, DWORD messageBytes, DWORD style,
                                    DWORD timeoutSeconds, DWORD* response, BOOL wait);
