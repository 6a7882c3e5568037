// Command numbering, framing and answer routing: the part of the connection that needs no socket,
// so that it builds natively for the sanitizers and the fuzzer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "relay/relay.h"

// Called at most once with either an empty error and the answer (borrowed for the call),
// or an error text and null.
using ResponseCallback = std::function<void(std::wstring error, const Relay::ResponseData *response)>;

// The socket-free fields of the connection; the process-wide record `g` is one of these.
struct RelayLink {
	std::vector<uint8_t> read_buffer;   // received bytes not yet consumed as frames
	std::vector<uint8_t> write_buffer;  // whole frames not yet accepted by send()
	uint32_t command_seq = 0;           // number of the most recent command
	std::map<uint32_t, ResponseCallback> command_callbacks;
};
