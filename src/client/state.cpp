/*
 * Defines the shared record and searches its buffers by name.
 */
#include "client/state.h"

Globals g;

Buffer *buffer_by_name(const std::wstring &name) {
	// By reference, so the returned pointer outlives the loop.
	for (auto &buffer : g.buffers)
		if (buffer.name == name)
			return &buffer;
	return nullptr;
}
