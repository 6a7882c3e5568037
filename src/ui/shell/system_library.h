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

// A function of a DLL the program has loaded already (user32, shell32, comctl32 ...), null where this
// Windows lacks it: for what came after Vista. GetProcAddress gives a generic function pointer; the
// detour through void (*)() says that the cast to the real type is intended.
template <typename Function> Function system_function(const wchar_t *module, const char *name) {
	HMODULE loaded = GetModuleHandleW(module);
	return loaded ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(loaded, name))) : nullptr;
}
