// Notifications: a line that makes the chime while the main window is not in front of the user is shown
// as the system's notification (a balloon, or a toast from Windows 10 on) from an icon in the
// notification area. The icon exists only while something waits for the user; a click on either brings
// the window back with the notification's buffer.
#pragma once

#include <windows.h>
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

// A line of `buffer` that made the chime. While the window is not in front it becomes the notification,
// or is merged into the one the system still shows. Nothing is shown until notification_show_due.
void notification_line(const Buffer &buffer, const BufferLine &line);
// Shows what waits, unless a notification was shown less than NOTIFICATION_INTERVAL_MS ago; then the
// main window's timer shows it once that time is over.
void notification_show_due();
// Removes the icon and whatever waits; at exit, and when the window comes to the front.
void notification_remove();

// The main window's messages that concern notifications: the icon's callback, the timer, the shell's
// "TaskbarCreated", and activation, size and destruction, which it only watches. True when the message
// was for it alone, with `result` to return.
bool notification_window_message(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT &result);

// What the module calls, replaced by tests to see the requests and to play a system that refuses.
extern BOOL(WINAPI *notification_shell_icon)(DWORD message, PNOTIFYICONDATAW data);
extern ULONGLONG(WINAPI *notification_clock)();
