// The interface's process-wide record `g`: the main window, its children, fonts, icons and the
// date-change timer. The mirror (client/state.h) and the connection (connection/connection.h) keep
// their own records.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <richedit.h>

#include "client/state.h"
#include "connection/connection.h"

struct Globals {
	HWND main_window = nullptr;
	HWND topic_view = nullptr;
	HWND buffer_list = nullptr;
	bool buffer_list_held = false;  // redrawn once a burst is processed (buffer_list_hold)
	HWND buffer_view = nullptr;
	HWND log_view = nullptr;
	HWND prompt_label = nullptr;
	HWND status_label = nullptr;
	HWND input_field = nullptr;
	HWND find_field = nullptr;  // the find bar's, hidden while it is closed (find_bar)
	HWND find_count = nullptr;
	HWND history_bar = nullptr;  // the view's scroll bar, for the whole history (history_bar)
	HWND focus_saved = nullptr;
	HICON icon_normal = nullptr;
	HICON icon_highlighted = nullptr;
	HFONT font_normal = nullptr;
	HFONT font_bold = nullptr;
	LOGFONTW font_description = {};
	int font_height = 0;
	UINT dpi = 96;  // the main window's; the fonts, icons and layout are made for it

	// Start-up and main loop.
	HANDLE date_change_timer = nullptr;
};

extern Globals g;
