// The input field: submitting lines, walking the current buffer's history, completion computed by
// the relay and applied only while the field is as it was when asked, and the field's own keys.
#include "ui/input/input.h"

#include <memory>
#include <string>

#include <windows.h>
#include <commctrl.h>

#include "client/convert.h"
#include "client/lines.h"
#include "ui/alerts/alerts.h"
#include "ui/shell/globals.h"
#include "connection/connection.h"
#include "ui/shell/error_box.h"
#include "ui/shell/window_text.h"
#include "ui/view/buffer_view.h"

void input_set_contents(const std::wstring &contents) {
	// History entries may come from the relay.
	const std::wstring text = convert_text_for_control(contents);
	SetWindowTextW(g.input_field, text.c_str());
	if (!text.empty())
		SendMessageW(g.input_field, EM_SETSEL, text.length(), static_cast<LPARAM>(text.length()));
}

bool input_submit() {
	Buffer *buffer = buffer_by_name(mirror.buffer_current);
	if (!buffer)
		return false;

	auto input = std::make_unique<Relay::CommandData_BufferInput>();
	input->buffer_name = buffer->name;
	input->text = window_get_text(g.input_field);

	buffer->history.push_back(input->text);
	buffer->history_at = buffer->history.size();

	input_set_contents({});
	relay_send(std::move(input));
	return true;
}

InputStamp input_stamp() {
	DWORD start = 0, end = 0;
	SendMessageW(g.input_field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));

	InputStamp stamp;
	stamp.start = start;
	stamp.end = end;
	stamp.text = window_get_text(g.input_field);
	return stamp;
}

// The UTF-8 form of the text before the stamp's cursor; false when it has an unpaired surrogate.
static bool input_utf8_before_cursor(const InputStamp &stamp, std::string &utf8) {
	return CorvidXDR::wstring_to_utf8(stamp.text.substr(0, stamp.start), utf8);
}

bool input_complete() {
	InputStamp stamp = input_stamp();
	if (stamp.start != stamp.end)
		return false;

	std::string utf8;
	if (!input_utf8_before_cursor(stamp, utf8))
		return false;

	auto complete = std::make_unique<Relay::CommandData_BufferComplete>();
	complete->buffer_name = mirror.buffer_current;
	complete->text = stamp.text;
	complete->position = static_cast<uint32_t>(utf8.size());

	// Answers arrive after any number of key presses; only one for an unchanged field may edit it.
	relay_send(std::move(complete), [stamp](std::wstring error, const Relay::ResponseData *response) {
		InputStamp now = input_stamp();
		if (now != stamp)
			return;
		input_complete(now, error, dynamic_cast<const Relay::ResponseData_BufferComplete *>(response));
	});
	return true;
}

void input_complete(const InputStamp &stamp, const std::wstring &error, const Relay::ResponseData_BufferComplete *response) {
	if (!response) {
		show_error_message(error.c_str());
		return;
	}

	// The relay counts UTF-8 bytes; the field counts UTF-16 code units.
	std::string utf8;
	if (!input_utf8_before_cursor(stamp, utf8) || response->start > utf8.size())
		return;
	std::wstring head;
	if (!CorvidXDR::utf8_to_wstring(reinterpret_cast<const uint8_t *>(utf8.data()), response->start, head))
		return;

	const std::vector<std::wstring> &completions = response->completions;
	if (!completions.empty()) {
		std::wstring replacement = convert_text_for_control(completions.front());
		if (completions.size() == 1)
			replacement += L' ';
		SendMessageW(g.input_field, EM_SETSEL, head.length(), static_cast<LPARAM>(stamp.end));
		SendMessageW(g.input_field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(replacement.c_str()));
	}
	if (completions.size() != 1)
		beep();
}

bool input_up() {
	Buffer *buffer = buffer_by_name(mirror.buffer_current);
	if (!buffer || buffer->history_at == 0)
		return false;

	if (buffer->history_at == buffer->history.size())
		buffer->input = window_get_text(g.input_field);
	buffer->history_at--;
	input_set_contents(buffer->history[buffer->history_at]);
	return true;
}

bool input_down() {
	Buffer *buffer = buffer_by_name(mirror.buffer_current);
	if (!buffer || buffer->history_at >= buffer->history.size())
		return false;

	buffer->history_at++;
	if (buffer->history_at == buffer->history.size())
		input_set_contents(buffer->input);
	else
		input_set_contents(buffer->history[buffer->history_at]);
	return true;
}

// ---- The field's window procedure -------------------------------------------------------------

bool input_wants(const MSG *message) {
	if (!message)
		return false;
	switch (message->message) {
	case WM_KEYDOWN:
		return message->wParam == VK_RETURN || (message->wParam == VK_TAB && GetKeyState(VK_SHIFT) >= 0);
	case WM_SYSCHAR:
		return message->wParam == 'n' || message->wParam == 'p';
	default:
		return false;
	}
}

// Page Up and Page Down scroll whichever view is showing, without leaving the input field.
static void input_scroll_view(WPARAM how) {
	HWND view = IsWindowVisible(g.log_view) ? g.log_view : g.buffer_view;
	SendMessageW(view, EM_SCROLL, how, 0);
}

// Ctrl+End from the field shows the end of what the view shows, as it does in the view itself; the
// field's own Ctrl+End (to the end of one line of text) is what End does.
static void input_show_view_end() {
	if (IsWindowVisible(g.log_view))
		SendMessageW(g.log_view, WM_VSCROLL, SB_BOTTOM, 0);
	else
		buffer_show_end();
}

LRESULT CALLBACK input_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR) {
	switch (msg) {
	case WM_NCDESTROY:
		RemoveWindowSubclass(hwnd, input_proc, id);
		break;
	case WM_GETDLGCODE: {
		LRESULT code = DefSubclassProc(hwnd, msg, wparam, lparam);
		if (input_wants(reinterpret_cast<const MSG *>(lparam)))
			code |= DLGC_WANTALLKEYS;
		return code;
	}
	case WM_KEYDOWN:
		switch (wparam) {
		case VK_PRIOR:
			input_scroll_view(SB_PAGEUP);
			return 0;
		case VK_NEXT:
			input_scroll_view(SB_PAGEDOWN);
			return 0;
		case VK_END:
			if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0)
				break;
			input_show_view_end();
			return 0;
		case VK_UP:
			if (input_up())
				return 0;
			break;
		case VK_DOWN:
			if (input_down())
				return 0;
			break;
		default:
			break;
		}
		break;
	case WM_CHAR:
		relay_send(std::make_unique<Relay::CommandData_Active>());
		if (wparam == '\t' && input_complete())
			return 0;
		if (wparam == '\r' && input_submit())
			return 0;
		break;
	case WM_SYSCHAR:
		if (wparam == 'n' && input_down())
			return 0;
		if (wparam == 'p' && input_up())
			return 0;
		break;
	default:
		break;
	}
	return DefSubclassProc(hwnd, msg, wparam, lparam);
}
