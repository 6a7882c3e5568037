// One stored line of a buffer, apart from the mirror's state (client/state.h, which holds the platform's
// handles too), so that what converts and keeps lines needs no platform header.
#pragma once

#include <cstdint>

#include "client/runs.h"
#include "relay/unions.h"

// Converted once when it arrives. Every line is kept for the life of its buffer, so the record is
// small: the runs are one allocation, and the flags share the padding after them.
struct BufferLine {
	uint64_t when = 0;  // milliseconds since the Unix epoch
	BufferLineItems items;
	Relay::Rendition rendition = {};
	bool leaked = false;  // a copy of another buffer's line shown in the current one
	bool is_unimportant = false;
	bool is_highlight = false;
};
