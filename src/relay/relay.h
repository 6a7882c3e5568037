// The relay protocol's message schema: every enumeration, the six unions with all their members,
// the two envelopes and the factories. Include this one header.
#pragma once

#include "relay/xdr.h"
#include "relay/unions.h"
#include "relay/handshake.h"
#include "relay/items.h"
#include "relay/buffer_events.h"
#include "relay/buffer_commands.h"
