// Incoming lines: every line is stored; it belongs in the view when it is the current buffer's (or
// leaked into it), is counted when the user cannot see it, is copied into the current buffer when the
// relay leaks it, and a highlight signals. Whether the user sees it is the view's answer.
#include "client/lines.h"

#include <new>

#include "client/convert.h"
#include "client/listener.h"

bool relay_out_of_memory = false;

namespace {

int batch_depth = 0;

bool has_unread(const Buffer &buffer) { return buffer.new_messages != 0 || buffer.new_unimportant_messages != 0; }

}  // namespace

EventBatch::EventBatch() {
	if (batch_depth++ == 0)
		mirror_listener().batch_began();
}

EventBatch::~EventBatch() {
	if (--batch_depth > 0)
		return;
	// A destructor must not throw, and this one also runs while a failure unwinds; memory that runs
	// out here is reported by the main loop instead.
	try {
		mirror_listener().batch_ended();
	} catch (const std::bad_alloc &) {
		relay_out_of_memory = true;
	}
}

void relay_process_buffer_line(Buffer &buffer, const Relay::EventData_BufferLine &line) {
	if (!mirror.activated && mirror.buffer_current.empty()) {
		// Still synchronising: the relay's stats will tell what is unread.
		buffer.lines.push_back(convert_buffer_line(line));
		return;
	}
	EventBatch batch;
	MirrorListener &listener = mirror_listener();
	// With no current buffer (it was removed, or the relay activated a name it never announced) a line
	// is nobody's to see, and a leaked one has nowhere to go but its own buffer.
	Buffer *current = current_buffer();
	const bool leaked = line.leak_to_active && current;
	if (current && (&buffer == current || leaked))
		listener.changing(MirrorChange::line, current);

	// Decided before anything changes. The current buffer's hiding flag applies to leaked lines too.
	const bool shown = current && !(line.is_unimportant && current->hide_unimportant) && (&buffer == current || leaked);
	const bool following = shown && listener.view_follows();
	const bool seen = following && !listener.window_minimized() && !listener.view_covered();
	const bool separate = shown && !seen && !has_unread(*current);

	buffer.lines.push_back(convert_buffer_line(line));
	const size_t own = buffer.lines.size() - 1;  // the leaked copy may follow it in the same buffer
	// Once a buffer has unread lines, every further line joins the unread tail.
	if ((!seen && !leaked) || has_unread(buffer)) {
		if (buffer.lines.back().is_unimportant || leaked)
			buffer.new_unimportant_messages++;
		else
			buffer.new_messages++;
	}

	if (leaked) {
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

	// Shown in the current buffer: the copy when leaked, otherwise the line itself.
	if (shown)
		listener.line_shown(*current, current->lines.size() - 1, separate, following);

	if (line.is_highlight || (!seen && !line.is_unimportant && buffer.kind == Relay::BufferKind::PRIVATE_MESSAGE)) {
		listener.line_signalled(buffer, own);
		// A signal the user saw as it arrived leaves no mark.
		if (!seen) {
			buffer.highlighted = true;
			listener.highlights_changed();
		}
	}
	listener.buffer_list_changed();
}

void recheck_highlighted(bool restoring) {
	Buffer *current = current_buffer();
	MirrorListener &listener = mirror_listener();
	if (!current || !current->highlighted || !listener.view_follows() || (!restoring && listener.window_minimized()) ||
		listener.view_covered())
		return;
	current->highlighted = false;
	listener.highlights_changed();
	listener.buffer_list_changed();
}
