// Keys and clicks turned into actions. Switching buffers is always a request to the relay; the
// view follows when the relay's activation arrives.
#include "ui/input/navigation.h"

#include <algorithm>
#include <memory>

#include <commctrl.h>

#include "client/actions.h"
#include "ui/view/log_view.h"
#include "ui/shell/globals.h"
#include "connection/connection.h"
#include "res/resource.h"
#include "ui/view/buffer_view.h"
#include "ui/input/input.h"

void process_accelerator(unsigned short command) {
	// Counted from the buffer a switch still on its way asked for, so that quick hands are followed.
	const NavigationStart start = buffer_navigation_start();
	const size_t n = mirror.buffers.size();
	size_t c = 0;
	for (size_t i = 0; i < n; i++) {
		if (mirror.buffers[i].name == start.current) {
			c = i;
			break;
		}
	}

	// From the buffer after the current one round to the current one itself.
	std::vector<size_t> order;
	for (size_t k = 0; k < n; k++)
		order.push_back((c + 1 + k) % n);

	Buffer *current = buffer_by_name(mirror.buffer_current);
	switch (command) {
	case ID_PREVIOUS_BUFFER:
		if (!order.empty()) {
			size_t e = order.back();
			buffer_activate(mirror.buffers[e == 0 ? n - 1 : e - 1].name);
		}
		break;
	case ID_NEXT_BUFFER:
		if (!order.empty())
			buffer_activate(mirror.buffers[order.front()].name);
		break;
	case ID_SWITCH_LAST_BUFFER:
		if (!start.last.empty())
			buffer_activate(start.last);
		break;
	case ID_GOTO_ACTIVITY:
		goto_activity(order, false);
		break;
	case ID_GOTO_ACTIVITY_BACKWARDS:
		goto_activity(order, true);
		break;
	case ID_TOGGLE_UNIMPORTANT:
		if (current)
			buffer_toggle_unimportant(current->name);
		break;
	case ID_TOGGLE_LOG:
		if (current)
			buffer_toggle_log();
		break;
	default:
		break;
	}
}

void goto_activity(std::vector<size_t> order, bool reverse) {
	// The last entry is the current buffer, which needs no jump.
	if (!order.empty())
		order.pop_back();
	if (reverse)
		std::reverse(order.begin(), order.end());

	// Highlights first: someone addressed the user there.
	for (size_t index : order) {
		if (mirror.buffers[index].highlighted) {
			buffer_activate(mirror.buffers[index].name);
			return;
		}
	}
	for (size_t index : order) {
		if (mirror.buffers[index].new_messages) {
			buffer_activate(mirror.buffers[index].name);
			return;
		}
	}
}

void process_bufferlist_notification(unsigned short code) {
	if (code != LBN_SELCHANGE)
		return;

	// LB_ERR becomes a huge index and so selects nothing.
	auto selected = static_cast<size_t>(SendMessageW(g.buffer_list, LB_GETCURSEL, 0, 0));
	if (selected < mirror.buffers.size())
		buffer_activate(mirror.buffers[selected].name);
}

LRESULT CALLBACK bufferlist_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR) {
	switch (msg) {
	case WM_NCDESTROY:
		RemoveWindowSubclass(hwnd, bufferlist_proc, id);
		break;
	case WM_MBUTTONUP: {
		POINT point = {LOWORD(lparam), HIWORD(lparam)};
		ClientToScreen(hwnd, &point);
		int index = LBItemFromPt(hwnd, point, FALSE);
		if (wparam == 0 && index >= 0 && static_cast<size_t>(index) < mirror.buffers.size()) {
			// Closing is an input line typed, in effect, into the current buffer.
			auto input = std::make_unique<Relay::CommandData_BufferInput>();
			input->buffer_name = mirror.buffer_current;
			input->text = L"/buffer close " + mirror.buffers[static_cast<size_t>(index)].name;
			relay_send(std::move(input));
			return 0;
		}
		break;
	}
	default:
		break;
	}
	return DefSubclassProc(hwnd, msg, wparam, lparam);
}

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
