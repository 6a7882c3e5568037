// Placeholder so that the program links while this unit is being built.
#include "ui/navigation.h"

#include <commctrl.h>

void process_accelerator(unsigned short) {}
void goto_activity(std::vector<size_t>, bool) {}
void process_bufferlist_notification(unsigned short) {}
bool input_wants(const MSG *) { return false; }
LRESULT CALLBACK bufferlist_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
	return DefSubclassProc(hwnd, msg, wparam, lparam);
}
LRESULT CALLBACK input_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
	return DefSubclassProc(hwnd, msg, wparam, lparam);
}
