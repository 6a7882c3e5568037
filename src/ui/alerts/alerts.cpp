// Alerts: a highlight beeps, and while the window is behind others flashes the taskbar button; the
// window icon and the taskbar badge show whether any buffer carries a highlight.
#include "ui/alerts/alerts.h"

#include <mmsystem.h>

#include "res/resource.h"
#include "ui/shell/globals.h"
#include "ui/alerts/notification.h"
#include "ui/alerts/taskbar_badge.h"

BOOL(WINAPI *beep_play_sound)(LPCWSTR sound, HMODULE module, DWORD flags) = PlaySoundW;
BOOL(WINAPI *beep_tone)(DWORD frequency, DWORD duration) = Beep;
BOOL(WINAPI *flash_window_ex)(PFLASHWINFO info) = FlashWindowEx;

void refresh_icon() {
	HICON icon = g.icon_normal;
	for (const Buffer &buffer : mirror.buffers)
		if (buffer.highlighted) icon = g.icon_highlighted;
	SendMessageW(g.main_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
	SendMessageW(g.main_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
	taskbar_badge_refresh();
}

void beep() {
	// Plays in the background; the tone stands in when the sound cannot be played.
	if (!beep_play_sound(MAKEINTRESOURCEW(IDR_BEEP), GetModuleHandleW(nullptr), SND_RESOURCE | SND_ASYNC))
		beep_tone(800, 100);
}

void flash_taskbar() {
	if (main_window_in_front()) return;
	// TIMERNOFG: the system flashes until the window comes to the foreground, and stops it then.
	FLASHWINFO info = {};
	info.cbSize = sizeof info;
	info.hwnd = g.main_window;
	info.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
	flash_window_ex(&info);
}
