// Loading the system's DLLs.
#pragma once

#include <windows.h>

// A DLL from the system folder only, never from the program's folder or the current one. With
// LOAD_LIBRARY_SEARCH_SYSTEM32 where the loader knows that flag (from Windows 8 on, and on Vista and 7
// with their loader update), otherwise by its full path in the system folder. Null on failure, with
// GetLastError telling why.
HMODULE load_system_library(const wchar_t *name);
// The same, told whether the loader knows the flag.
HMODULE load_system_library(const wchar_t *name, bool search_flag_known);
