// Start-up and main-loop helpers used throughout the program.
#pragma once

#include <string>

#include <windows.h>

// A modal error box owned by the main window (or by nobody before it exists). Asked for while events
// are processed, it is shown once their batch is over: its modal loop would run timers and paint
// in the middle of it.
void show_error_message(const wchar_t *text);
// Shows the boxes that waited for the batch to end, and the connection's error answers.
void show_waiting_errors();
std::wstring window_get_text(HWND hwnd);
// Empties the message queue; false once WM_QUIT was taken from it.
bool process_messages(HACCEL accelerators);
INT_PTR CALLBACK connect_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);

// A DLL from the system folder only, never from the program's folder or the current one. With
// LOAD_LIBRARY_SEARCH_SYSTEM32 where the loader knows that flag (from Windows 8 on, and on Vista and 7
// with their loader update), otherwise by its full path in the system folder. Null on failure, with
// GetLastError telling why.
HMODULE load_system_library(const wchar_t *name);
// The same, told whether the loader knows the flag.
HMODULE load_system_library(const wchar_t *name, bool search_flag_known);

// The wake mask of the main loop's wait: every kind of input. QS_TOUCH and QS_POINTER exist from
// Windows 8 (6.2) on, and older systems refuse a wait whose mask holds them.
DWORD main_loop_wake_mask(DWORD major_version, DWORD minor_version);
// The same for the running system.
DWORD main_loop_wake_mask();

// The text shown when memory runs out while the relay's data is handled.
std::wstring out_of_memory_text();

// Serves what the main loop's wait found signalled: 0 the date-change timer, 1 the write event,
// 2 the socket's event. False, with the text to show, when the program is to end with that error;
// memory that ran out is such an error.
bool main_loop_serve(DWORD signalled, std::wstring &error);
// What main_loop_serve calls for the socket's event: relay_process_socket_events. Tests replace it.
extern bool (*main_loop_socket_events)(std::wstring &error);
