/*
 * Defines the one mirror and searches its buffers linearly, by name or by identity.
 */
#include "client/state.h"

Mirror mirror;

BufferId new_buffer_id() {
	static BufferId last = 0;
	// Incremented before returning, so the first identity is 1 and 0 stays no buffer.
	return ++last;
}

Buffer *buffer_by_name(const std::wstring &name) {
	for (auto &buffer : mirror.buffers)
		if (buffer.name == name)
			return &buffer;
	return nullptr;
}

Buffer *buffer_by_id(BufferId id) {
	if (id == 0)
		return nullptr;
	for (auto &buffer : mirror.buffers)
		if (buffer.id == id)
			return &buffer;
	return nullptr;
}

Buffer *current_buffer() { return buffer_by_name(mirror.buffer_current); }

BufferId current_buffer_id() {
	const Buffer *buffer = current_buffer();
	return buffer ? buffer->id : 0;
}
