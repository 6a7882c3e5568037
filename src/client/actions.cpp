// Buffer actions: the user asks the relay for a change and waits for its events; the log is
// fetched on demand and shown in place of the buffer view.
#include "client/actions.h"

#include <memory>
#include <utility>

#include "client/convert.h"
#include "client/lines.h"
#include "client/state.h"
#include "connection/connection.h"
#include "ui/app.h"
#include "ui/find_bar.h"

void buffer_activate(const std::wstring &name) {
	ActivateRequest request;
	request.asked = true;
	request.name = name;
	request.asked_from = buffer_navigation_start().current;

	auto activate = std::make_unique<Relay::CommandData_BufferActivate>();
	activate->buffer_name = name;
	relay_send(std::move(activate));
	request.seq = g.command_seq;
	g.activate_requested = std::move(request);
}

NavigationStart buffer_navigation_start() {
	// The answer removes the command's entry, whether it is a success, a refusal or "No response";
	// so does a connection that drops what was queued before it completed. A request for a buffer
	// removed or renamed meanwhile leads nowhere the user can see, so it counts no more either.
	const ActivateRequest &request = g.activate_requested;
	if (request.asked && g.command_callbacks.count(request.seq) && buffer_by_name(request.name))
		return {request.name, request.asked_from};
	return {g.buffer_current, g.buffer_last};
}

void buffer_toggle_unimportant(const std::wstring &name) {
	auto toggle = std::make_unique<Relay::CommandData_BufferToggleUnimportant>();
	toggle->buffer_name = name;
	relay_send(std::move(toggle));
}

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
	request->buffer_name = g.buffer_current;
	// An answer for a buffer the user has since left would cover the wrong buffer's view.
	relay_send(std::move(request), [requested = g.buffer_current](std::wstring error, const Relay::ResponseData *response) {
		if (g.buffer_current != requested)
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
