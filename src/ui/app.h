// Start-up and main-loop helpers used throughout the program.
#pragma once

#include <string>

#include <windows.h>

// A modal error box owned by the main window (or by nobody before it exists).
void show_error_message(const wchar_t *text);
std::wstring window_get_text(HWND hwnd);
// Empties the message queue; false once WM_QUIT was taken from it.
bool process_messages(HACCEL accelerators);
INT_PTR CALLBACK connect_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
