// The buffer list, drawn item by item from the mirror.
#include "ui/shell/globals.h"
#include "ui/view/buffer_list.h"

#include <string>

#include "ui/shell/dpi.h"
#include "ui/shell/theme.h"

void refresh_buffer_list() {
	if (!g.buffer_list_held)
		InvalidateRect(g.buffer_list, nullptr, TRUE);
}

void buffer_list_hold() {
	if (!g.buffer_list)
		return;
	SendMessageW(g.buffer_list, WM_SETREDRAW, FALSE, 0);
	g.buffer_list_held = true;
}

void buffer_list_release() {
	if (!g.buffer_list_held)
		return;
	g.buffer_list_held = false;
	SendMessageW(g.buffer_list, WM_SETREDRAW, TRUE, 0);
	refresh_buffer_list();
}

void process_bufferlist_drawitem(const DRAWITEMSTRUCT *item) {
	bool selected = (item->itemState & ODS_SELECTED) != 0;
	COLORREF text_colour = theme_colour(selected ? ThemeColour::selected_text : ThemeColour::view_text);
	COLORREF background = theme_colour(selected ? ThemeColour::selected : ThemeColour::view);
	if (item->itemState & ODS_DISABLED) text_colour = theme_colour(ThemeColour::disabled_text);

	std::wstring text;
	HGDIOBJ previous_font = nullptr;
	if (item->itemID != UINT(-1) && item->itemID < mirror.buffers.size()) {
		const Buffer &buffer = mirror.buffers[item->itemID];
		text = buffer.name;
		// Only ordinary unread lines are worth a count; the current buffer is being read.
		if (&buffer != current_buffer() && buffer.new_messages != 0) {
			text += L" (" + std::to_wstring(buffer.new_messages) + L")";
			previous_font = SelectObject(item->hDC, g.font_bold);
		}
		if (buffer.highlighted) text_colour = theme_colour(ThemeColour::highlight_text);
	}

	COLORREF previous_text = SetTextColor(item->hDC, text_colour);
	COLORREF previous_background = SetBkColor(item->hDC, background);
	// Two pixels of indent at 96 DPI.
	ExtTextOutW(item->hDC, item->rcItem.left + dpi_scale(2, g.dpi), item->rcItem.top, ETO_CLIPPED | ETO_OPAQUE,
	            &item->rcItem, text.c_str(), UINT(text.size()), nullptr);
	if (previous_font) SelectObject(item->hDC, previous_font);
	SetTextColor(item->hDC, previous_text);
	SetBkColor(item->hDC, previous_background);

	if (item->itemState & ODS_FOCUS) DrawFocusRect(item->hDC, &item->rcItem);
}
