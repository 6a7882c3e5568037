// The client's mirror of the relay's buffers and servers. Portable: it holds no window, font or
// kernel object, and builds natively for the sanitizers and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/buffer_line.h"
#include "client/runs.h"
#include "relay/relay.h"

// A buffer's identity for the life of the program. The relay knows buffers by name, and renames them
// (a private buffer follows the other person's nick); whatever outlives an event (what the view
// shows, a find, a waiting notification, a request) holds this instead. 0 is no buffer.
using BufferId = uint64_t;
// A number no buffer had before.
BufferId new_buffer_id();

struct Buffer {
	BufferId id = new_buffer_id();  // kept when the record moves
	std::wstring name;  // the relay's, shown and sent; not what identifies the buffer here
	bool hide_unimportant = false;
	Relay::BufferKind kind = {};
	std::wstring server_name;
	std::vector<BufferLine> lines;

	BufferLineItems topic;
	std::wstring modes;

	// The unread tail of `lines`.
	uint32_t new_messages = 0;
	uint32_t new_unimportant_messages = 0;
	bool highlighted = false;

	// The input field while the user is elsewhere.
	std::wstring input;
	uint32_t input_start = 0;
	uint32_t input_end = 0;

	std::vector<std::wstring> history;
	size_t history_at = 0;  // == history.size() while the field holds new text
};

struct Server {
	Relay::ServerState state = {};
	std::wstring user;
	std::wstring user_modes;
};

// The newest buffer switch asked of the relay (client/actions). It stays pending for as long as its
// command waits for its answer, so whatever answers it, or drops it, ends it there.
struct ActivateRequest {
	bool asked = false;
	uint32_t seq = 0;           // its command number
	BufferId buffer = 0;        // the buffer asked for
	BufferId asked_from = 0;    // where navigation started then: the buffer that Ctrl+Tab goes back to
};

struct Mirror {
	std::vector<Buffer> buffers;  // in the order the relay announced them; item i of the list is buffers[i]
	// The relay's names of the current and the last buffer. The current one may name no buffer (the
	// relay activated a name it never announced, or removed the current buffer): then there is none.
	std::wstring buffer_current;
	std::wstring buffer_last;
	std::map<std::wstring, Server> servers;
	ActivateRequest activate_requested;
	// Set by the first activation: until then (and while no current buffer was named otherwise) the
	// relay is still synchronising, and lines are only stored.
	bool activated = false;
};

extern Mirror mirror;

// The first buffer named exactly `name`, or null. Invalidated when `mirror.buffers` changes size.
Buffer *buffer_by_name(const std::wstring &name);
// The buffer of that identity, or null once it is removed.
Buffer *buffer_by_id(BufferId id);
// The current buffer, or null when there is none.
Buffer *current_buffer();
// The current buffer's identity, 0 for none.
BufferId current_buffer_id();
