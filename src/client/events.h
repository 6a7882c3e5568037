#pragma once

#include "relay/relay.h"

// Applies one decoded event to the mirror and reports what it changed to the listener.
void relay_process_message(const Relay::EventMessage &message);
