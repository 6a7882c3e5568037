// Buffer actions: requests to the relay, which answers with the events that make the change.
#pragma once

#include <string>

#include "client/state.h"

void buffer_activate(const std::wstring &name);

// The buffers that keyboard navigation counts from: `current` for the previous, next and activity
// commands, `last` for going back. Normally the current and the last buffer. While the newest switch
// asked of the relay waits for its answer and its buffer still exists, they are the buffer it asked
// for and the one navigation counted from when it was asked, so that quick presses move one buffer
// each although the relay has not switched yet.
struct NavigationStart {
	std::wstring current;
	std::wstring last;
};
NavigationStart buffer_navigation_start();
void buffer_toggle_unimportant(const std::wstring &name);
