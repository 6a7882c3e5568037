// The views' controls as the reader meets them: the buffer view made, and made again in its place for
// each rebuild; the subclass procedures that tell the reader's own moves from the control's doing.
#pragma once

#include <windows.h>

// The buffer view's styles, for the one start-up makes and for each that replaces it. It has no scroll
// bar of its own: the history bar beside it stands for the whole buffer, not for what the view holds.
// Without a scroll bar a control scrolls to its caret only when told to.
constexpr DWORD BUFFER_VIEW_STYLE = WS_CHILD | WS_TABSTOP | ES_SAVESEL | ES_READONLY | ES_MULTILINE | ES_AUTOVSCROLL;
constexpr DWORD BUFFER_VIEW_EX_STYLE = WS_EX_CLIENTEDGE;

// Until told otherwise a rich-text control takes 32 767 characters, and a streamed document beyond
// that is cut short. The largest the control accepts.
constexpr LPARAM RICHEDIT_TEXT_LIMIT = 0x7FFFFFFF;

// Posted to the main window: a view cut short is to show the buffer's end (see buffer_show_end).
constexpr UINT WM_SHOW_VIEW_END = WM_APP + 1;

// The settings, background and subclass every buffer view gets once made.
void buffer_view_set_up(HWND view);
// A new, empty buffer view in the place of the current one (same identifier, styles, settings, font,
// position, visibility and place in the tab order), made g.buffer_view; the old one is returned, still
// there, covering the new one. Null, with nothing changed, when no window could be made.
HWND buffer_view_replace();
// Destroys a view that buffer_view_replace returned, handing its focus to the new one.
void buffer_view_retire(HWND old);
// The rich-text views' subclass (the buffer view's and the topic's), and the log's.
LRESULT CALLBACK richedit_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data);
LRESULT CALLBACK log_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data);
