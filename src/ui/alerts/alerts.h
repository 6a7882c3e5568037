// Alerts: the sound, the window icon and the flashing taskbar button that tell the user of a highlight.
#pragma once

#include <windows.h>

// The window icon follows whether any buffer carries a highlight.
void refresh_icon();
void beep();
// Flashes the taskbar button until the user brings the main window to the front; nothing while it is
// in front already and not minimized.
void flash_taskbar();

// What `beep` calls: PlaySoundW and Beep. Tests replace them to hear nothing and see the calls.
extern BOOL(WINAPI *beep_play_sound)(LPCWSTR sound, HMODULE module, DWORD flags);
extern BOOL(WINAPI *beep_tone)(DWORD frequency, DWORD duration);
// What `flash_taskbar` calls: FlashWindowEx. Tests replace it to see the request.
extern BOOL(WINAPI *flash_window_ex)(PFLASHWINFO info);
