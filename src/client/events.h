#pragma once

#include "relay/relay.h"

// Applies one decoded event to the mirror and refreshes what it changed.
void relay_process_message(const Relay::EventMessage &message);
