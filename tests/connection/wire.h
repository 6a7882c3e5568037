// Building frames and commands by hand for the connection tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "relay/relay.h"

using Bytes = std::vector<uint8_t>;

// Most significant byte first, whatever the byte order of the machine: 0x00000102 gives 00 00 01
// 02.
inline Bytes be32(uint32_t value) {
	return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
		static_cast<uint8_t>(value)};
}

// The left operand is taken by value, so the result grows in that copy and the caller's vectors
// stay as they were.
inline Bytes operator+(Bytes a, const Bytes &b) {
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// One event message, encoded member by member: event_seq, then the member with its tag.
inline Bytes event_message(uint32_t event_seq, const Relay::EventData &data) {
	CorvidXDR::Writer writer;
	writer.append(event_seq);
	// A member that fails to serialize gives an empty message, dropping the event_seq already
	// written; frame() turns that into four zero bytes.
	if (!data.serialize(writer))
		return {};
	return writer.data;
}

// The length leaves out its own four bytes: a message of 6 bytes makes a frame of 10, beginning 00
// 00 00 06.
inline Bytes frame(const Bytes &message) { return be32(static_cast<uint32_t>(message.size())) + message; }

inline Bytes ping_frame(uint32_t event_seq) { return frame(event_message(event_seq, Relay::EventData_Ping())); }

inline Bytes error_frame(uint32_t event_seq, uint32_t command_seq, const std::wstring &text) {
	Relay::EventData_Error error;
	error.command_seq = command_seq;
	error.error = text;
	return frame(event_message(event_seq, error));
}

// The caller gives up `data`: it moves into the local response and is destroyed with it once the
// frame is built.
inline Bytes response_frame(uint32_t event_seq, uint32_t command_seq, std::unique_ptr<Relay::ResponseData> data) {
	Relay::EventData_Response response;
	response.command_seq = command_seq;
	response.data = std::move(data);
	return frame(event_message(event_seq, response));
}

// A readable summary of a decoded event, for comparing what a handler saw.
inline std::string describe(const Relay::EventMessage &message) {
	std::string text = "#" + std::to_string(message.event_seq) + " ";
	if (dynamic_cast<const Relay::EventData_Ping *>(message.data.get()))
		return text + "ping";
	if (auto error = dynamic_cast<const Relay::EventData_Error *>(message.data.get())) {
		std::string narrow;
		CorvidXDR::wstring_to_utf8(error->error, narrow);
		return text + "error " + std::to_string(error->command_seq) + " " + narrow;
	}
	// A response without data is reported as tag 0 instead of being dereferenced.
	if (auto response = dynamic_cast<const Relay::EventData_Response *>(message.data.get()))
		return text + "response " + std::to_string(response->command_seq) + " tag " +
			std::to_string(response->data ? static_cast<int>(response->data->command) : 0);
	if (auto line = dynamic_cast<const Relay::EventData_BufferLine *>(message.data.get())) {
		std::string narrow;
		CorvidXDR::wstring_to_utf8(line->buffer_name, narrow);
		return text + "line " + narrow + " items " + std::to_string(line->items.size());
	}
	// Also reached when message.data is null, since the casts above then give null as well.
	return text + "other";
}
