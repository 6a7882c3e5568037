// Notifications: a line that makes the chime while the main window is not in front of the user is shown
// as the system's notification (a balloon, or a toast from Windows 10 on) from an icon in the
// notification area. The icon exists only while something waits for the user; a click on either brings
// the window back with the notification's buffer.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "ui/shell/globals.h"

// The notification-area icon's callback message to the main window.
constexpr UINT WM_NOTIFICATION_ICON = WM_APP + 8;
// The main window's timer that shows lines merged while the last notification was too recent.
constexpr UINT_PTR NOTIFICATION_TIMER = 0x4E54;
// The least time between two notifications shown, in milliseconds.
constexpr ULONGLONG NOTIFICATION_INTERVAL_MS = 1000;

// Whether the user has the main window in front: the foreground window and not minimized. Under Wine
// without a window manager, and on Windows with nothing else to activate, a minimized window stays the
// foreground window.
bool main_window_in_front();

// A line of `buffer` that made the chime. While the window is not in front it waits to be the next
// notification, or is merged into the one that waits already. Nothing is shown until
// notification_show_due.
void notification_line(const Buffer &buffer, const BufferLine &line);
// Gives what waits to the system, one notification at a time: not while the last one is with the
// system (from the call until the shell says it has gone), not while the user is busy (then it waits
// for the next line), and not within NOTIFICATION_INTERVAL_MS of the last one (then the main window's
// timer shows it once that time is over).
void notification_show_due();
// Removes the icon and whatever waits; at exit, and when the window comes to the front.
void notification_remove();

// The main window's messages that concern notifications: the icon's callback, the timer, the shell's
// "TaskbarCreated", and activation, size and destruction, which it only watches. True when the message
// was for it alone, with `result` to return.
bool notification_window_message(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT &result);

// What the module calls, replaced by tests to see the requests and to play a system that refuses, a
// user who is busy or a foreground lock.
extern BOOL(WINAPI *notification_shell_icon)(DWORD message, PNOTIFYICONDATAW data);
extern ULONGLONG(WINAPI *notification_clock)();
// SHQueryUserNotificationState, looked up at run time; null where the system lacks it.
extern HRESULT(WINAPI *notification_user_state)(QUERY_USER_NOTIFICATION_STATE *state);
extern BOOL(WINAPI *notification_set_foreground)(HWND window);
// LoadIconMetric of Common Controls 6, looked up at run time; null where it is missing.
extern HRESULT(WINAPI *notification_load_icon_metric)(HINSTANCE instance, PCWSTR name, int metric, HICON *icon);

// The program's icon at the size of LIM_SMALL (the notification area's) or LIM_LARGE (a notification's
// own picture): LoadIconMetric, which scales down from the largest image, or else LoadImageW at the
// system's metrics. The caller destroys it.
HICON notification_icon(int metric);
