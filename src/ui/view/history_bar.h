// The buffer view's scroll bar, for the current buffer's whole history: its thumb says where the lines
// shown are among all of the buffer's shown lines, and dragging it anywhere shows that part at once,
// although the view holds only a window of them. The view's own scroll bar is hidden.
#pragma once

#include <windows.h>

// Made beside the view, outside the tab order; for start-up.
HWND history_bar_create(HINSTANCE instance, int id);
// Its width at the main window's DPI.
int history_bar_width();
// Puts the thumb where the reader is; after every move of the reader and every change of the view.
void history_bar_refresh();
// WM_VSCROLL from the bar: arrows and page areas scroll the view, the thumb and its ends go there.
void process_history_bar_scroll(WPARAM wparam);
