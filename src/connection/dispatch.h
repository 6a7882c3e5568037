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

// The socket-free fields of the connection.
struct RelayLink {
	std::vector<uint8_t> read_buffer;   // received bytes not yet consumed as frames
	std::vector<uint8_t> write_buffer;  // whole frames not yet accepted by send()
	uint32_t command_seq = 0;           // number of the most recent command
	std::map<uint32_t, ResponseCallback> command_callbacks;
	// Set once the connection is known to be established (FD_CONNECT without an error), cleared
	// with the socket. Until then nothing is sent: the system may already have completed the
	// connection while FD_CONNECT still waits to be handled, and bytes queued meanwhile must not
	// overtake the handshake.
	bool connected = false;
	// Error answers to commands sent without a callback of their own, waiting to be shown. The
	// connection only reports them; its caller shows them once the events at hand are processed.
	std::vector<std::wstring> failed_answers;
};

// What the callback of a command that cannot be encoded (a string with an unpaired surrogate)
// receives, at once and with a null response. Such a command is numbered like any other, but
// nothing of it reaches the write buffer and it leaves no entry waiting for an answer.
extern const wchar_t relay_invalid_encoding_error[];

// Numbers the command, stores its callback (or `generic` when it is empty) and appends its whole
// frame to `write_buffer`. Returns true when a frame was appended, so that the caller knows to
// signal the writer; false only for a command that cannot be encoded.
bool relay_link_send(RelayLink &link, std::unique_ptr<Relay::CommandData> data, ResponseCallback callback,
	const ResponseCallback &generic);

// Completes the command `seq` with `error` and `response`, then every older waiting command with
// "No response", oldest first. "Older" counts back from the latest number, so the order holds across
// the counter's wrap-around, and an answer to a number never sent (ahead of the latest) finds
// nothing older and changes nothing. The commands that took the generic callback share one call
// with "No response" per answer: one box, not one for each command the relay skipped. Callbacks
// may call relay_link_send on the same link; what they send stays waiting.
void relay_link_process_callbacks(
	RelayLink &link, uint32_t seq, const std::wstring &error, const Relay::ResponseData *response);

// Forgets every queued command, its bytes and its callback, without calling the callback. For the
// moment the connection completes: what was queued while connecting never reaches the relay, so
// no answer will come for it, and completing it later would report a failure the user never saw.
void relay_link_drop_unsent(RelayLink &link);

// The program's one link to the relay.
extern RelayLink relay_link;
// Called after a frame was queued on `relay_link`: the socket's side signals its writer. Null while
// there is no socket.
extern void (*relay_frame_queued)();

// Numbers the command, queues its frame on `relay_link` and tells the writer; never sends by itself.
// An empty callback stands for the generic one: an error answer joins `failed_answers`.
void relay_send(std::unique_ptr<Relay::CommandData> data, ResponseCallback callback = {});
void relay_process_callbacks(uint32_t seq, const std::wstring &error, const Relay::ResponseData *response);
void on_relay_generic_response(std::wstring error, const Relay::ResponseData *response);
// Takes the error answers waiting to be shown, oldest first.
std::vector<std::wstring> relay_take_failed_answers();
