// The interface as the mirror's listener. The mirror says what changed; here each surface is told,
// and what a batch changed is drawn once at its end: the view's held lines, the list, the sound, the
// icon, what a screen reader is told, the find bar's matches and any box that waited.
#include "ui/shell/globals.h"
#include "ui/shell/reports.h"

#include <new>

#include "client/lines.h"
#include "client/listener.h"
#include "ui/access/accessible.h"
#include "ui/access/announcer.h"
#include "ui/alerts/alerts.h"
#include "ui/shell/error_box.h"
#include "ui/shell/window_text.h"
#include "ui/view/buffer_view.h"
#include "ui/input/find_bar.h"
#include "ui/view/log_view.h"
#include "ui/alerts/notification.h"
#include "ui/view/buffer_list.h"
#include "ui/view/status_line.h"
#include "ui/view/topic.h"

namespace {

bool is_current(const Buffer &buffer) { return &buffer == current_buffer(); }

class Interface : public MirrorListener {
public:
	bool view_follows() override { return buffer_at_bottom(); }
	bool window_minimized() override { return IsIconic(g.main_window) != FALSE; }
	bool view_covered() override { return IsWindowVisible(g.log_view) != FALSE; }

	void take_input(std::wstring &text, uint32_t &start, uint32_t &end) override {
		text = window_get_text(g.input_field);
		DWORD from = 0, to = 0;
		SendMessageW(g.input_field, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
		start = from;
		end = to;
	}

	void batch_began() override {
		in_batch = true;
		buffer_hold();
	}

	void batch_ended() override {
		try {
			buffer_release();
		} catch (const std::bad_alloc &) {
			relay_out_of_memory = true;
		}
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
		if (now.icon) refresh_icon();
		if (now.list) refresh_buffer_list();
		announce_due();
		// Lines that arrived, or another buffer shown, are searched too while the find bar is open.
		try {
			find_bar_follow();
		} catch (const std::bad_alloc &) {
			relay_out_of_memory = true;
		}
		in_batch = false;
		show_waiting_errors();
	}

	void changing(MirrorChange change, const Buffer *) override {
		switch (change) {
		case MirrorChange::line:
		case MirrorChange::stats:
		case MirrorChange::rename:
			// A rebuild noted earlier in the batch is made from the state before this event, as it
			// would have been had each event been processed alone.
			buffer_settle();
			break;
		case MirrorChange::remove:
		case MirrorChange::activate:
		case MirrorChange::clear:
			// These change which buffer the held lines belong to, or drop its lines.
			buffer_flush_appends();
			break;
		}
	}

	void buffer_added(size_t) override {
		list_changing();
		SendMessageW(g.buffer_list, LB_ADDSTRING, 0, 0);
	}

	void buffer_removed(size_t index, BufferId) override {
		list_changing();
		SendMessageW(g.buffer_list, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
	}

	void buffer_updated(const Buffer &buffer, bool hiding_changed) override {
		if (!is_current(buffer)) return;
		refresh_topic(buffer.topic);
		refresh_status();
		if (hiding_changed) refresh_buffer(buffer);
	}

	void buffer_renamed(const Buffer &buffer) override {
		// Only what shows the name changes; the view, the find bar and a waiting notification know the
		// buffer by its identity.
		if (is_current(buffer)) {
			refresh_status();
			access_names_changed();
		}
		refresh_buffer_list();
	}

	void buffer_cleared(const Buffer &buffer) override {
		find_bar_buffer_cleared(buffer.id);
		if (is_current(buffer)) refresh_buffer(buffer);
	}

	void buffer_activated(const Buffer &buffer, BufferId) override {
		if (IsWindowVisible(g.log_view)) buffer_toggle_log();
		SendMessageW(g.buffer_list, LB_SETCURSEL, static_cast<WPARAM>(&buffer - mirror.buffers.data()), 0);
		refresh_icon();
		refresh_topic(buffer.topic);
		refresh_buffer(buffer);
		refresh_prompt();
		refresh_status();
		SetWindowTextW(g.input_field, buffer.input.c_str());
		SendMessageW(g.input_field, EM_SETSEL, buffer.input_start, buffer.input_end);
		SetFocus(g.input_field);
		access_names_changed();
		announce_switch(buffer);
	}

	void line_shown(const Buffer &current, size_t index, bool separator, bool following) override {
		if (separator) buffer_append_separator();
		buffer_append_line(current, index);
		// A view at its end follows it; one scrolled up stays where the reader is.
		if (following) buffer_scroll_to_bottom();
		announce_line_shown(current, index, following && !view_covered());
	}

	void line_signalled(const Buffer &buffer, size_t index) override {
		owed.sound = true;
		notification_line(buffer, buffer.lines[index]);
		announce_line_signalled(buffer, index);
	}

	// Within a batch they are drawn once at its end; the reader's own moves draw them at once.
	void highlights_changed() override {
		if (in_batch)
			owed.icon = true;
		else
			refresh_icon();
	}
	void buffer_list_changed() override {
		if (in_batch)
			owed.list = true;
		else
			refresh_buffer_list();
	}
	void prompt_changed() override { refresh_prompt(); }

	bool in_batch = false;

private:
	// What a batch still owes the user once its events are processed.
	struct Owed {
		bool sound = false;
		bool icon = false;
		bool list = false;
		bool list_frozen = false;  // the buffer list draws nothing until the batch ends
	};
	Owed owed;

	// Items are about to be added to or removed from the list: it draws nothing until the batch ends.
	void list_changing() {
		if (owed.list_frozen || g.buffer_list_held) return;
		// Each item added to a shown list redraws its scroll bar at once; a synchronisation adds dozens.
		buffer_list_hold();
		owed.list_frozen = true;
		owed.list = true;
	}
};

Interface interface_listener;

}  // namespace

void reports_listen() { set_mirror_listener(&interface_listener); }

bool reports_in_batch() { return interface_listener.in_batch; }
