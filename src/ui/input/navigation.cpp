// Keys and clicks turned into actions. Switching buffers is always a request to the relay; the
// view follows when the relay's activation arrives.
#include "ui/input/navigation.h"

#include <algorithm>
#include <memory>

#include <commctrl.h>

#include "client/actions.h"
#include "ui/input/input.h"
#include "ui/view/log_view.h"
#include "ui/shell/globals.h"
#include "connection/connection.h"
#include "res/resource.h"

void process_accelerator(unsigned short command) {
	// A command key is a key like any other to a completion round.
	input_end_completion();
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
