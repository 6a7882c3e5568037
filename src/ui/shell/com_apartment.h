// COM for the program's one thread, entered once at start-up before anything can call the shell
// (ShellExecuteW for a clicked link, the taskbar's ITaskbarList3) and left as the program ends.
#pragma once

#include <windows.h>
#include <objbase.h>

class ComApartment {
public:
	// Apartment-threaded, as the shell's extensions that ShellExecuteW may start need it, and without
	// OLE 1's DDE: the form Microsoft asks for before ShellExecuteW.
	ComApartment();
	// Left only when it was entered: a thread that COM knew already in another model stays as it was.
	~ComApartment();
	ComApartment(const ComApartment &) = delete;
	ComApartment &operator=(const ComApartment &) = delete;

private:
	bool entered_ = false;
};

// CoInitializeEx and CoUninitialize; tests replace them to see the calls.
extern HRESULT(WINAPI *com_initialize)(LPVOID reserved, DWORD model);
extern void(WINAPI *com_uninitialize)();
