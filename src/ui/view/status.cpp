// The surfaces around the buffer view: topic, prompt, status line and buffer list, each rebuilt whole
// from the mirror when its caller asks.
#include "ui/view/status.h"

#include <utility>

#include "ui/shell/window_text.h"
#include "ui/view/buffer_view.h"
#include "ui/shell/dpi.h"
#include "ui/shell/glyphs.h"
#include "ui/shell/theme.h"
#include "client/convert.h"
#include "ui/view/run_formats.h"

bool (*status_font_has_glyph)(HFONT font, char32_t code_point) = font_has_glyph;

namespace {

// First in the status line while the view is not at its end; chosen for the status label's font.
std::wstring scrolled_up_arrow = L"\U0001F847 ";

}  // namespace

void status_font_changed(HFONT font) {
	// The heavy arrow where the font (or a font linked to it) draws it; else a plainer one it has. When
	// it has none of them, the heavy arrow still has the best chance of some other fallback.
	const struct {
		char32_t code_point;
		const wchar_t *text;
	} arrows[] = {{0x1F847, L"\U0001F847 "}, {0x2193, L"\u2193 "}, {0x25BC, L"\u25BC "}};
	scrolled_up_arrow = arrows[0].text;
	for (const auto &arrow : arrows) {
		if (status_font_has_glyph(font, arrow.code_point)) {
			scrolled_up_arrow = arrow.text;
			return;
		}
	}
}

const std::wstring &status_arrow() { return scrolled_up_arrow; }

void refresh_topic(const BufferLineItems &runs) {
	SetWindowTextW(g.topic_view, L"");
	const COLORREF background = theme_colour(ThemeColour::window);
	for (const BufferLineItem &run : runs) {
		const CHARFORMAT2W format = theme_text_format(view_charformat(run), background);
		richedit_replacesel(g.topic_view, &format, run.text.str().c_str());
	}
}

std::wstring server_state_to_string(Relay::ServerState state) {
	switch (state) {
	case Relay::ServerState::DISCONNECTED: return L"disconnected";
	case Relay::ServerState::CONNECTING: return L"connecting";
	case Relay::ServerState::CONNECTED: return L"connected";
	case Relay::ServerState::REGISTERED: return L"registered";
	case Relay::ServerState::DISCONNECTING: return L"disconnecting";
	default: return {};
	}
}

void refresh_prompt() {
	std::wstring text;
	const Buffer *current = current_buffer();
	if (!current) {
		text = L"Synchronizing...";
	} else {
		auto server = mirror.servers.find(current->server_name);
		if (server != mirror.servers.end()) {
			text = server->second.user;
			if (!server->second.user_modes.empty()) text += L"(" + server->second.user_modes + L")";
			// Without a nickname, say how far the connection has got.
			if (text.empty()) text = L"(" + server_state_to_string(server->second.state) + L")";
		}
	}
	text = convert_text_for_control(std::move(text));
	SetWindowTextW(g.prompt_label, text.c_str());
}

void refresh_status() {
	std::wstring text;
	if (!buffer_at_bottom()) text += scrolled_up_arrow;
	text += mirror.buffer_current;
	if (const Buffer *current = current_buffer()) {
		if (!current->modes.empty()) text += L"(+" + current->modes + L")";
		if (current->hide_unimportant) text += L"<H>";
	}
	text = convert_text_for_control(std::move(text));
	// This runs on every scroll step; setting the same text again would only make the label flicker.
	if (window_get_text(g.status_label) != text) SetWindowTextW(g.status_label, text.c_str());
}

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
