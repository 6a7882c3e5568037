// Incoming lines: storing, counting unread lines, leaking, and which lines signal the user.
#pragma once

#include "client/state.h"

// Events processed together, such as the frames of one read, form a batch: the listener hears when
// the outermost one begins and ends, and draws what the batch changed once, at its end. Batches nest.
// An event handled outside any batch is a batch of its own.
class EventBatch {
public:
	EventBatch();
	~EventBatch();
	EventBatch(const EventBatch &) = delete;
	EventBatch &operator=(const EventBatch &) = delete;
};

// Set when memory ran out where the failure could not travel up to the main loop (while a batch of
// events was being finished); the main loop then ends the program as for any other failure.
extern bool relay_out_of_memory;

void relay_process_buffer_line(Buffer &buffer, const Relay::EventData_BufferLine &line);
// Clears the current buffer's highlight once the user can see its end. `restoring`: the window is
// being restored from its icon, so its being minimized does not count.
void recheck_highlighted(bool restoring = false);
