// What the mirror tells the interface, and the few questions it asks it. The mirror applies events and
// reports what changed; what a change means for what the user sees (the view, the list, the sound,
// the icon, notifications) is decided by whoever listens. Everything is called on the one thread,
// while events are processed; a listener must not process further events from within a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/state.h"

// What an event is about to change, reported before the mirror changes anything for it.
enum class MirrorChange {
	line,      // a line arrives that belongs to the current buffer (its own or leaked into it)
	stats,     // a buffer's counts are replaced by the relay's
	rename,    // a buffer is renamed
	remove,    // a buffer is removed
	activate,  // another buffer becomes current (or the same one again)
	clear,     // a buffer's lines are removed
};

class MirrorListener {
public:
	virtual ~MirrorListener() = default;

	// Questions. Whether the view shows the current buffer's end and follows it: a line that arrives
	// then is seen. Only the view knows; nothing else decides where the reader is.
	virtual bool view_follows() { return true; }
	// Whether the main window is minimized: nothing is seen then.
	virtual bool window_minimized() { return false; }
	// Whether something else (the log) covers the buffer view: its lines are not seen then.
	virtual bool view_covered() { return false; }
	// The input field's text and selection, kept by the buffer being left.
	virtual void take_input(std::wstring &text, uint32_t &start, uint32_t &end) {
		text.clear();
		start = end = 0;
	}

	// Events processed together (the frames of one read) form a batch; these bracket the outermost one.
	virtual void batch_began() {}
	virtual void batch_ended() {}

	virtual void changing(MirrorChange /*change*/, const Buffer * /*buffer*/) {}
	// Buffer `index` of mirror.buffers is new, or the one there was removed.
	virtual void buffer_added(size_t /*index*/) {}
	virtual void buffer_removed(size_t /*index*/, BufferId /*id*/) {}
	// Its kind, topic, modes or hiding changed (`hiding_changed`: which of its lines are shown).
	virtual void buffer_updated(const Buffer &/*buffer*/, bool /*hiding_changed*/) {}
	virtual void buffer_renamed(const Buffer &/*buffer*/) {}
	virtual void buffer_cleared(const Buffer &/*buffer*/) {}
	// `buffer` is current now; `left` is the buffer that was (0 for none; may be `buffer` itself).
	virtual void buffer_activated(const Buffer &/*buffer*/, BufferId /*left*/) {}
	// Line `index` of the current buffer belongs at the end of the view, after the unread separator
	// when `separator`. `following` repeats the view's own answer given for it.
	virtual void line_shown(const Buffer &/*current*/, size_t /*index*/, bool /*separator*/, bool /*following*/) {}
	// Line `index` of `buffer` highlights the user, or arrived unseen in a private buffer.
	virtual void line_signalled(const Buffer &/*buffer*/, size_t /*index*/) {}
	// Whether any buffer carries a highlight may have changed.
	virtual void highlights_changed() {}
	// Counts, names or marks that the buffer list shows changed.
	virtual void buffer_list_changed() {}
	// What the prompt shows (a server's state or nick) may have changed.
	virtual void prompt_changed() {}
};

// The listener events report to; one that does nothing until one is set. Not owned.
MirrorListener &mirror_listener();
void set_mirror_listener(MirrorListener *listener);
