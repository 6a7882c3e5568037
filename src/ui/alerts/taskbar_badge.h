// The taskbar button's badge (Windows 7 on): how many buffers other than the current one carry a
// highlight, drawn over the button. None while there are none, and nothing at all where the taskbar
// has no such interface.
#pragma once

#include <windows.h>

#include <string>

// Follows the highlight marks and the current buffer; refresh_icon calls it whenever they may have changed.
void taskbar_badge_refresh();
// The shell's "TaskbarButtonCreated", before which the button takes no badge (and which comes again
// after Explorer restarts), and the main window's destruction. True when the message was for it alone.
bool taskbar_badge_window_message(UINT msg);
// The badge's text for a number of buffers: "1" to "9", then "9+"; empty for none.
std::wstring taskbar_badge_text(size_t count);
// The badge as an icon of `size` pixels square; the caller destroys it. Null when it cannot be made.
HICON taskbar_badge_icon(const std::wstring &text, int size);

// ITaskbarList3::SetOverlayIcon for the main window's button (a null icon removes the badge). Tests
// replace it to see the requests.
extern HRESULT (*taskbar_set_overlay_icon)(HWND window, HICON icon, const wchar_t *description);
