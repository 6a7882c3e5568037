// What the main loop does with what its wait found: window messages, the date-change timer, the write
// event and the socket's event.
#pragma once

#include <string>

#include <windows.h>

// Empties the message queue; false once WM_QUIT was taken from it.
bool process_messages(HACCEL accelerators);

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
