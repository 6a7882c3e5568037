// Placeholder so that the program links while this unit is being built.
#include "ui/window.h"

#include <commctrl.h>

// Gives the declared entry points neutral bodies: the window procedures hand their messages on to
// the system's default handling, and the two functions that answer with a bool say false, so no
// window is created and no link counts as openable.
void get_font() {}
bool window_create(HINSTANCE, int) { return false; }
LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) { return DefWindowProcW(hwnd, msg, wparam, lparam); }
void process_resize(unsigned, unsigned) {}
// In a window enumeration TRUE means go on to the next window.
BOOL CALLBACK set_font(HWND, LPARAM) { return TRUE; }
LRESULT CALLBACK richedit_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
	return DefSubclassProc(hwnd, msg, wparam, lparam);
}
LRESULT CALLBACK log_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
	return DefSubclassProc(hwnd, msg, wparam, lparam);
}
bool link_is_openable(const std::wstring &) { return false; }
