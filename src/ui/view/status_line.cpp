// The prompt and the status line, each rebuilt whole from the mirror when its caller asks.
#include "ui/view/status_line.h"

#include <utility>
#include <vector>

#include "client/convert.h"
#include "ui/input/input.h"
#include "ui/shell/glyphs.h"
#include "ui/shell/window_text.h"
#include "ui/view/buffer_view.h"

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

// The candidates of a completion round, from the one in the field (in brackets) on to those Tab puts
// in next, so that a long list that the label cuts short still shows what matters.
static std::wstring completion_choices() {
	const std::vector<std::wstring> &candidates = input_completion_round();
	const size_t shown = input_completion_shown();
	std::wstring text;
	for (size_t k = 0; k < candidates.size(); k++) {
		if (k) text += L"  ";
		if (shown == std::wstring::npos) {
			text += candidates[k];
		} else {
			const std::wstring &candidate = candidates[(shown + k) % candidates.size()];
			text += k ? candidate : L"[" + candidate + L"]";
		}
	}
	return text;
}

void refresh_status() {
	std::wstring text;
	if (!buffer_at_bottom()) text += scrolled_up_arrow;
	// While a completion round lasts, its candidates stand where the buffer's name does.
	if (!input_completion_round().empty()) {
		text += completion_choices();
	} else {
		text += mirror.buffer_current;
		if (const Buffer *current = current_buffer()) {
			if (!current->modes.empty()) text += L"(+" + current->modes + L")";
			if (current->hide_unimportant) text += L"<H>";
		}
	}
	text = convert_text_for_control(std::move(text));
	// This runs on every scroll step; setting the same text again would only make the label flicker.
	if (window_get_text(g.status_label) != text) SetWindowTextW(g.status_label, text.c_str());
}
