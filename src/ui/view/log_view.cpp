// The log view. The request holds the identity of the buffer it was made for: an answer that comes
// once the user has moved to another buffer would cover the wrong buffer's view, and one for a buffer
// renamed meanwhile is still its log.
#include "ui/shell/globals.h"
#include "ui/view/log_view.h"

#include <memory>
#include <utility>

#include "client/convert.h"
#include "client/lines.h"
#include "ui/shell/error_box.h"
#include "ui/input/find_bar.h"

void buffer_toggle_log() {
	if (IsWindowVisible(g.log_view)) {
		ShowWindow(g.log_view, SW_HIDE);
		ShowWindow(g.buffer_view, SW_SHOW);
		if (g.history_bar)
			ShowWindow(g.history_bar, SW_SHOW);
		SetWindowTextW(g.log_view, L"");  // the log can be large; nothing keeps it once closed
		recheck_highlighted();
		find_bar_follow();
		return;
	}

	auto request = std::make_unique<Relay::CommandData_BufferLog>();
	request->buffer_name = mirror.buffer_current;
	relay_send(std::move(request), [requested = current_buffer_id()](std::wstring error, const Relay::ResponseData *response) {
		if (requested == 0 || current_buffer_id() != requested)
			return;
		buffer_toggle_log(error, dynamic_cast<const Relay::ResponseData_BufferLog *>(response));
	});
}

void buffer_toggle_log(const std::wstring &error, const Relay::ResponseData_BufferLog *log) {
	if (!log) {
		show_error_message(error.c_str());
		return;
	}

	std::wstring decoded;
	if (!CorvidXDR::utf8_to_wstring(log->log.data(), log->log.size(), decoded)) {
		show_error_message(L"Invalid encoding.");
		return;
	}

	// The Edit control breaks lines only at CR LF, and would end the log at its first U+0000.
	std::wstring text;
	text.reserve(decoded.size() + decoded.size() / 16);
	for (wchar_t unit : decoded) {
		if (unit == L'\n')
			text += L"\r\n";
		else
			text += unit;
	}
	text = convert_text_for_control(std::move(text));

	SetWindowTextW(g.log_view, text.c_str());
	ShowWindow(g.buffer_view, SW_HIDE);
	if (g.history_bar)
		ShowWindow(g.history_bar, SW_HIDE);
	ShowWindow(g.log_view, SW_SHOW);
	find_bar_follow();
}
