// The buffer view's scroll bar, for the current buffer's whole history: its thumb says where the lines
// shown are among all of the buffer's shown lines, and dragging it anywhere shows that part at once,
// although the view holds only a window of them. The view's own scroll bar is hidden.
#pragma once

#include <windows.h>

// What the bar reads from the system; tests replace it to give the documented answers that Wine does
// not (a track position only while the thumb is tracked).
struct HistoryBarSystem {
	BOOL(WINAPI *get_scroll_info)(HWND bar, int kind, LPSCROLLINFO info);
};
HistoryBarSystem &history_bar_system();

// Made beside the view, outside the tab order; for start-up.
HWND history_bar_create(HINSTANCE instance, int id);
// Its width at the main window's DPI.
int history_bar_width();
// What of the bar is to be drawn again when its thumb went from `before` to `after`: false when the
// bar changed otherwise and is drawn whole, else the part of its track the thumb left or covers now in
// `changed` (empty when the thumb stands on the same pixels).
bool thumb_change(const SCROLLBARINFO &before, const SCROLLBARINFO &after, RECT &changed);
// Puts the thumb where the reader is; after every move of the reader and every change of the view.
void history_bar_refresh();
// The history grew where the view does not show it (lines waiting below a view scrolled up or cut
// short): the bar is put right a moment later, at most a few times a second however fast lines come.
void history_bar_refresh_soon();
// How long history_bar_refresh_soon waits, in milliseconds.
constexpr UINT HISTORY_BAR_REFRESH_MS = 250;
// WM_VSCROLL from the bar: arrows and page areas scroll the view, the thumb and its ends go there.
void process_history_bar_scroll(WPARAM wparam);
