// System DLLs, loaded from the system folder only.
#include "ui/shell/system_library.h"

#include <string>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

HMODULE load_system_library(const wchar_t *name, bool search_flag_known) {
	if (search_flag_known)
		return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
	const UINT size = GetSystemDirectoryW(nullptr, 0);
	if (size == 0)
		return nullptr;
	std::wstring path(size, L'\0');
	const UINT length = GetSystemDirectoryW(&path[0], size);
	if (length == 0 || length >= size)
		return nullptr;
	path.resize(length);
	path += L'\\';
	path += name;
	// What the DLL itself loads is looked for beside it first, in the system folder.
	return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE load_system_library(const wchar_t *name) {
	// The loader that knows the flag is the one that has AddDllDirectory.
	HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
	const bool known = kernel32 && GetProcAddress(kernel32, "AddDllDirectory");
	return load_system_library(name, known);
}
