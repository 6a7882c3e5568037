// The shell's registered messages to the main window. Run elevated, the window would not receive them:
// User Interface Privilege Isolation drops messages from processes of lower integrity, Explorer's among
// them, unless the window lets each through.
#pragma once

#include <windows.h>

// The functions this Windows has, null where it lacks them; looked up at start. Tests replace them.
struct MessageFilterFunctions {
	// ChangeWindowMessageFilterEx (Windows 7 on), for one window; the last argument is a
	// CHANGEFILTERSTRUCT, which the Vista headers leave out.
	BOOL(WINAPI *for_window)(HWND window, UINT message, DWORD action, void *status);
	// ChangeWindowMessageFilter (Vista), for the whole process.
	BOOL(WINAPI *for_process)(UINT message, DWORD flag);
};
extern MessageFilterFunctions message_filter_functions;

// Lets "TaskbarCreated" (Explorer started again: the notification area's icon is added again) and
// "TaskbarButtonCreated" (the taskbar button exists: it takes the badge) through to `window`.
void message_filter_allow_shell(HWND window);
