// Placeholder so that the program links while this unit is being built.
#include "ui/app.h"

void show_error_message(const wchar_t *) {}
std::wstring window_get_text(HWND) { return {}; }
bool process_messages(HACCEL) { return false; }
INT_PTR CALLBACK connect_proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
