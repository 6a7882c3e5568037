// The message envelopes and the members of the handshake and of liveness: Hello, Active, Ping and
// PingResponse with their answers, and the Ping, Error and Response events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "relay/unions.h"

namespace Relay {

// A command as the client sends it: its number, then the command. Not polymorphic.
struct CommandMessage {
	uint32_t command_seq = 0;  // quoted back in the answering Response or Error event
	std::unique_ptr<CommandData> data;

	bool serialize(CorvidXDR::Writer &writer) const;  // false also when `data` is null
	bool deserialize(CorvidXDR::Reader &reader);      // the relay's direction, for test peers
};

// An event as the relay sends it: the relay's count of events, then the event. Not polymorphic.
struct EventMessage {
	uint32_t event_seq = 0;  // quoted back only in a PingResponse
	std::unique_ptr<EventData> data;

	bool deserialize(CorvidXDR::Reader &reader);
	bool serialize(CorvidXDR::Writer &writer) const;  // the relay's direction, for test peers
};

// The first command on every connection.
struct CommandData_Hello : virtual CommandData {
	uint32_t version = 0;  // the client sends 3
	std::vector<uint8_t> blob;  // the client sends it empty
	uint32_t value = 0;  // the client sends 0

	CommandData_Hello() { command = Command::HELLO; }
	~CommandData_Hello() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// The user is active at the client (a character was typed).
struct CommandData_Active : virtual CommandData {
	CommandData_Active() { command = Command::ACTIVE; }
	~CommandData_Active() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// Never sent by the client, which only answers pings.
struct CommandData_Ping : virtual CommandData {
	CommandData_Ping() { command = Command::PING; }
	~CommandData_Ping() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct CommandData_PingResponse : virtual CommandData {
	uint32_t event_seq = 0;  // of the EventMessage that carried the ping

	CommandData_PingResponse() { command = Command::PING_RESPONSE; }
	~CommandData_PingResponse() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct EventData_Error : virtual EventData {
	uint32_t command_seq = 0;  // of the command that failed
	std::wstring error;  // shown to the user unchanged

	EventData_Error() { event = Event::ERROR; }
	~EventData_Error() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct EventData_Response : virtual EventData {
	uint32_t command_seq = 0;  // of the command that succeeded
	std::unique_ptr<ResponseData> data;  // tagged with the command answered

	EventData_Response() { event = Event::RESPONSE; }
	~EventData_Response() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// The relay checks that the client is alive.
struct EventData_Ping : virtual EventData {
	EventData_Ping() { event = Event::PING; }
	~EventData_Ping() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ResponseData_Hello : virtual ResponseData {
	std::vector<uint8_t> blob;  // not used by the client

	ResponseData_Hello() { command = Command::HELLO; }
	~ResponseData_Hello() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ResponseData_Active : virtual ResponseData {
	ResponseData_Active() { command = Command::ACTIVE; }
	~ResponseData_Active() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ResponseData_Ping : virtual ResponseData {
	ResponseData_Ping() { command = Command::PING; }
	~ResponseData_Ping() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ResponseData_PingResponse : virtual ResponseData {
	ResponseData_PingResponse() { command = Command::PING_RESPONSE; }
	~ResponseData_PingResponse() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};
}  // namespace Relay
