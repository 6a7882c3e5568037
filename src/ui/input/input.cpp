// The input field: submitting lines, walking the current buffer's history, completion computed by
// the relay and applied only while the field is as it was when asked (with rounds through several
// candidates), and the field's own keys.
#include "ui/input/input.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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
#include "ui/view/status_line.h"

namespace {

// A completion round: the candidates of one answer of several, which Tab puts in one after the other
// for as long as the field stays as the round last left it and no other key comes between.
struct CompletionRound {
	std::vector<std::wstring> candidates;  // empty: no round
	size_t shown = std::wstring::npos;     // the candidate in the field; npos while the common part is
	uint32_t start = 0;                    // where the word begins in the field
	InputStamp after;                      // the field as the round last left it
};

CompletionRound completion;

// Tab again in a round: the next candidate in place of the one before, wrapping. False when there is
// no round or the field has changed since, and the relay is to be asked.
bool complete_next() {
	if (completion.candidates.empty())
		return false;
	if (input_stamp() != completion.after) {
		input_end_completion();
		return false;
	}
	completion.shown = completion.shown == std::wstring::npos ? 0 : (completion.shown + 1) % completion.candidates.size();
	const std::wstring candidate = convert_text_for_control(completion.candidates[completion.shown]);
	SendMessageW(g.input_field, EM_SETSEL, completion.start, static_cast<LPARAM>(completion.after.end));
	SendMessageW(g.input_field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(candidate.c_str()));
	completion.after = input_stamp();
	refresh_status();
	return true;
}

bool starts_with_folded(const std::wstring &text, const std::wstring &prefix) {
	return prefix.size() <= text.size() &&
		CompareStringOrdinal(text.c_str(), int(prefix.size()), prefix.c_str(), int(prefix.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::vector<std::wstring> input_completion_candidates(const std::vector<std::wstring> &completions) {
	// Several matches come after the part they have in common, which went in first; it is no
	// candidate of its own unless it is one of them too.
	size_t first = 0;
	if (completions.size() > 2) {
		first = 1;
		for (size_t i = 1; i < completions.size() && first; i++)
			if (!starts_with_folded(completions[i], completions[0]))
				first = 0;
	}
	std::vector<std::wstring> candidates;
	for (size_t i = first; i < completions.size(); i++)
		if (std::find(candidates.begin(), candidates.end(), completions[i]) == candidates.end())
			candidates.push_back(completions[i]);
	return candidates;
}

const std::vector<std::wstring> &input_completion_round() { return completion.candidates; }

size_t input_completion_shown() { return completion.shown; }

void input_end_completion() {
	if (completion.candidates.empty())
		return;
	completion = CompletionRound();
	refresh_status();
}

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
	input_end_completion();
	if (!completions.empty()) {
		std::wstring replacement = convert_text_for_control(completions.front());
		if (completions.size() == 1)
			replacement += L' ';
		SendMessageW(g.input_field, EM_SETSEL, head.length(), static_cast<LPARAM>(stamp.end));
		SendMessageW(g.input_field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(replacement.c_str()));
	}
	if (completions.size() != 1)
		beep();

	// Several: they are shown, and Tab goes through them.
	std::vector<std::wstring> candidates = input_completion_candidates(completions);
	if (candidates.size() < 2)
		return;
	completion.candidates = std::move(candidates);
	auto in_field = std::find(completion.candidates.begin(), completion.candidates.end(), completions.front());
	completion.shown = in_field == completion.candidates.end() ? std::wstring::npos : size_t(in_field - completion.candidates.begin());
	completion.start = uint32_t(head.length());
	completion.after = input_stamp();
	refresh_status();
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
	case WM_KILLFOCUS:
	case WM_SETTEXT:
	case WM_LBUTTONDOWN:
	case WM_MBUTTONDOWN:
	case WM_RBUTTONDOWN:
	case WM_SYSKEYDOWN:
		input_end_completion();
		break;
	case WM_KEYDOWN:
		// Any key but Tab (and the modifiers held with it) ends a completion completion.
		if (wparam != VK_TAB && wparam != VK_SHIFT && wparam != VK_CONTROL && wparam != VK_MENU)
			input_end_completion();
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
		if (wparam == '\t' && (complete_next() || input_complete()))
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
