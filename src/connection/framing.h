// Cutting the relay's messages off the front of the read buffer, frame by frame: socket-free, like the
// numbering and answer routing beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "connection/dispatch.h"
#include "relay/relay.h"

// The longest frame taken: 256 MiB. The largest message a relay sends is a buffer's whole log, and
// a log of that size (millions of lines) is far beyond what a user fetches to read in a window.
constexpr uint32_t relay_frame_limit = 256u * 1024 * 1024;

using MessageHandler = std::function<void(const Relay::EventMessage &message)>;

// Decodes every complete frame at the front of `read_buffer` and hands each message to `handler`,
// in order, then erases the frames handled. A frame whose message does not use it up exactly
// fails with "Deserialization failed." and then nothing at all is erased; so does a frame that
// announces more than relay_frame_limit bytes, at once. An incomplete frame is left for the next call.
bool relay_link_process_frames(RelayLink &link, const MessageHandler &handler, std::wstring &error);
