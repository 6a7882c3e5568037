// Incoming lines: every line is stored; it is printed when it belongs in the view, counted when the
// user cannot see it, copied into the current buffer when the relay leaks it, and a highlight beeps
// (and, while the window is behind others, flashes the taskbar button and shows a notification).
#include "client/lines.h"

#include <mmsystem.h>

#include <new>

#include "client/convert.h"
#include "res/resource.h"
#include "ui/app.h"
#include "ui/buffer_view.h"
#include "ui/find_bar.h"
#include "ui/notification.h"
#include "ui/status.h"
#include "ui/taskbar_badge.h"

BOOL(WINAPI *beep_play_sound)(LPCWSTR sound, HMODULE module, DWORD flags) = PlaySoundW;
BOOL(WINAPI *beep_tone)(DWORD frequency, DWORD duration) = Beep;
BOOL(WINAPI *flash_window_ex)(PFLASHWINFO info) = FlashWindowEx;

namespace {

// What a batch still owes the user once its events are processed.
struct Owed {
	int depth = 0;
	bool sound = false;
	bool icon = false;
	bool list = false;
	bool list_frozen = false;  // the buffer list draws nothing until the batch ends
};
Owed owed;

}  // namespace

EventBatch::EventBatch() {
	owed.depth++;
	buffer_hold();
}

EventBatch::~EventBatch() {
	// A destructor must not throw, and this one also runs while a failure unwinds; memory that runs
	// out here is reported by the main loop instead.
	try {
		buffer_release();
	} catch (const std::bad_alloc &) {
		relay_out_of_memory = true;
	}
	if (--owed.depth > 0)
		return;
	// The view's scroll notifications were not heeded while lines were appended: a mark on the
	// current buffer goes if its end is in sight now.
	recheck_highlighted();
	// In the order a line at a time makes them: the view, the sound, the icon, the list.
	Owed now = owed;
	owed = {};
	if (now.list_frozen) buffer_list_release();
	if (now.sound) {
		beep();
		flash_taskbar();
		notification_show_due();
	}
	if (now.icon)
		refresh_icon();
	if (now.list)
		refresh_buffer_list();
	// Lines that arrived, or another buffer shown, are searched too while the find bar is open.
	try {
		find_bar_follow();
	} catch (const std::bad_alloc &) {
		relay_out_of_memory = true;
	}
}

void batch_buffer_list_changing() {
	if (owed.depth == 0 || owed.list_frozen || g.buffer_list_held) return;
	// Each item added to a shown list redraws its scroll bar at once; a synchronisation adds dozens.
	buffer_list_hold();
	owed.list_frozen = true;
	owed.list = true;
}

static bool has_unread(const Buffer &buffer) {
	return buffer.new_messages != 0 || buffer.new_unimportant_messages != 0;
}

void relay_process_buffer_line(Buffer &buffer, const Relay::EventData_BufferLine &line) {
	Buffer *current = buffer_by_name(g.buffer_current);
	if (!current) {
		// Still synchronising: the relay's stats will tell what is unread.
		buffer.lines.push_back(convert_buffer_line(line));
		return;
	}
	EventBatch batch;
	// A rebuild noted earlier in the batch is made from the lines before this one, as it would have
	// been had each event been processed alone.
	if (buffer.name == g.buffer_current || line.leak_to_active)
		buffer_settle();

	// Decided before anything changes. The current buffer's hiding flag applies to leaked lines too.
	bool shown = !(line.is_unimportant && current->hide_unimportant) &&
	             (buffer.name == g.buffer_current || line.leak_to_active);
	// A focused view is taken to follow its end even when scrolled up.
	bool following = shown && (buffer_at_bottom() || GetFocus() == g.buffer_view);
	bool seen = following && !IsIconic(g.main_window) && !IsWindowVisible(g.log_view);
	bool separate = shown && !seen && !has_unread(*current);

	buffer.lines.push_back(convert_buffer_line(line));
	const size_t own = buffer.lines.size() - 1;  // the leaked copy may follow it in the same buffer
	// Once a buffer has unread lines, every further line joins the unread tail.
	if ((!seen && !line.leak_to_active) || has_unread(buffer)) {
		if (buffer.lines.back().is_unimportant || line.leak_to_active)
			buffer.new_unimportant_messages++;
		else
			buffer.new_messages++;
	}

	if (line.leak_to_active) {
		BufferLine copy = convert_buffer_line(line);
		copy.leaked = true;
		current->lines.push_back(std::move(copy));
		if (!seen || has_unread(*current)) {
			if (current->lines.back().is_unimportant)
				current->new_unimportant_messages++;
			else
				current->new_messages++;
		}
	}

	// Printed in the current buffer: the copy when leaked, otherwise the line itself.
	if (separate) buffer_append_separator();
	if (shown) buffer_append_line(*current, current->lines.size() - 1);
	if (following) buffer_scroll_to_bottom();

	// A batch of lines beeps once, and draws the icon and the list once, at its end.
	if (line.is_highlight || (!seen && !line.is_unimportant && buffer.kind == Relay::BufferKind::PRIVATE_MESSAGE)) {
		owed.sound = true;
		notification_line(buffer, buffer.lines[own]);
		// A signal the user saw as it arrived leaves no mark.
		if (!seen) {
			buffer.highlighted = true;
			owed.icon = true;
		}
	}
	owed.list = true;
}

void recheck_highlighted() {
	Buffer *current = buffer_by_name(g.buffer_current);
	if (!current || !current->highlighted || !buffer_at_bottom() || IsIconic(g.main_window) ||
	    IsWindowVisible(g.log_view))
		return;
	current->highlighted = false;
	refresh_icon();
	refresh_buffer_list();
}

void refresh_icon() {
	HICON icon = g.icon_normal;
	for (const Buffer &buffer : g.buffers)
		if (buffer.highlighted) icon = g.icon_highlighted;
	SendMessageW(g.main_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
	SendMessageW(g.main_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
	taskbar_badge_refresh();
}

void beep() {
	// Plays in the background; the tone stands in when the sound cannot be played.
	if (!beep_play_sound(MAKEINTRESOURCEW(IDR_BEEP), GetModuleHandleW(nullptr), SND_RESOURCE | SND_ASYNC))
		beep_tone(800, 100);
}

void flash_taskbar() {
	if (main_window_in_front()) return;
	// TIMERNOFG: the system flashes until the window comes to the foreground, and stops it then.
	FLASHWINFO info = {};
	info.cbSize = sizeof info;
	info.hwnd = g.main_window;
	info.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
	flash_window_ex(&info);
}
